// The mailto link's bytes, the same on every system: what the desktop's mail program receives.
#include <gtest/gtest.h>

#include "mailto_link.h"

TEST(MailtoLink, EncodesEachPartAsUtf8) {
    struct Case {
        std::string address, subject, body, link;
    } cases[] = {
        {"orders@shop.example", "Order #5 & more", "50% off\r\nline two",
         "mailto:orders@shop.example?subject=Order%20%235%20%26%20more&body=50%25%20off%0D%0Aline%"
         "20two"},
        {"a@b.example", "Zo\u00eb \u0141ukasz", "13.00 \u20ac \U0001F600",
         "mailto:a@b.example?subject=Zo%C3%AB%20%C5%81ukasz&body=13.00%20%E2%82%AC%20%F0%9F%98%80"},
        // Only "@" stays in the address; "?" and "=" in a part cannot end it early.
        {"a b?c=d@x.example", "a=b?c", "-._~+/:;", 
         "mailto:a%20b%3Fc%3Dd@x.example?subject=a%3Db%3Fc&body=-._~%2B%2F%3A%3B"},
        {"", "", "", "mailto:?subject=&body="},
        // A byte-order mark inside the text is a character like any other.
        {"x@y", "\xEF\xBB\xBFS", "\t", "mailto:x@y?subject=%EF%BB%BFS&body=%09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailtoLinkText(c.address, c.subject, c.body), c.link) << c.subject;
}

TEST(MailtoLink, ABrokenByteBecomesTheReplacementCharacter) {
    EXPECT_EQ(MailtoLinkText("a@b", "x\xFFy", "\xC3"),
              "mailto:a@b?subject=x%EF%BF%BDy&body=%EF%BF%BD");
}
