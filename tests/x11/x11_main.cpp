// The real-X tests share one private X server and window manager, started before the toolkit
// connects and stopped after the last test.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "x11_session.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::unique_ptr<X11Session> session;
    try {
        session = std::make_unique<X11Session>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no X server for the tests: %s\n", error.what());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
