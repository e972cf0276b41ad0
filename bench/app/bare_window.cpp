// The yardstick: a Qt program that shows one empty window and ends once it is on screen.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(431, 293);
    window.show();
    // Stop the clock once the window is up: leave without tearing the widgets down.
    QTimer::singleShot(0, &app, [] { std::_Exit(0); });
    return app.exec();
}
