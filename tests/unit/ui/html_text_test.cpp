#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "ui/html_text.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

TEST(HasEndTag, Cases) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"a <b>bold</b> c", true},
        {"</>", true},                          // the shortest form
        {"x</abcdefghijklmnopq>", true},    // '>' 19 after '<'
        {"x</abcdefghijklmnopqr>", false},  // '>' 20 after '<'
        {"plain text, no tags", false},
        {"<b>opened only", false},
        {"a < / b >", false},
        {"ends with </", false},  // nothing beyond the text is examined
        {"<", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasEndTag(c.text), c.expected) << c.text;
}

std::string ToHtml(const std::string& text) {
    std::vector<char> buffer(text.size() * 6 + 256);
    memcpy(buffer.data(), text.c_str(), text.size() + 1);
    EXPECT_TRUE(TextToHtml(buffer.data(), buffer.size()));
    return buffer.data();
}

TEST(TextToHtml, Cases) {
    struct Case {
        const char* text;
        const char* expected;  // after the style block
    } cases[] = {
        {"1. Use\r\n2. Restrictions", "1. Use<br>2. Restrictions"},  // a single line end stays
        {"A\r\n\r\nB", "A<br><br>B"},             // one empty line
        {"A\r\n\r\n\r\nB", "A<br><br><br>B"},     // two empty lines
        {"A\r\n\r\n", "A<br><br>"},
        {"a   b", "a &nbsp;&nbsp;b"},            // the first space of a run stays
        {"  x", " &nbsp;x"},
        {"A\n\nB\rC", "A<br><br>B<br>C"},          // LF and CR alone end lines too
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHtml(c.text), kStyle + c.expected) << c.text;
}

TEST(TextToHtml, WorstCaseFitsTheDocumentBuffer) {
    std::string spaces(1000, ' ');
    std::string html = ToHtml(spaces);
    EXPECT_EQ(html.size(), kStyle.size() + 1 + 999 * 6);
    // A buffer too small for the result is filled, never overrun.
    std::vector<char> small(64, 'x');
    memcpy(small.data(), "a    b", 7);
    ASSERT_TRUE(TextToHtml(small.data(), 60));
    EXPECT_EQ(strlen(small.data()), 59u);
    EXPECT_EQ(small[60], 'x');
}

std::string ToText(const std::string& html) {
    char* text = HtmlToText(html.c_str());
    EXPECT_NE(text, nullptr);
    std::string result = text;
    EXPECT_LE(result.size(), html.size());
    free(text);
    return result;
}

TEST(HtmlToText, Cases) {
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<b>Bold</b> text", "Bold text"},
        {"one</p>two<BR>three", "one\r\n\r\ntwo\r\nthree"},
        {"a &amp; b;c</b>", "a & b;c"},               // the later semicolon stays
        {"&lt;b&gt; &quot;q&quot; &#39;s&apos;</b>", "<b> \"q\" 's'"},
        {"a &copy; b &#169; c</b>", "a b c"},        // other entities go
        {"a&nbsp;&nbsp; &nbsp;b</b>", "a b"},         // no-break spaces fold like spaces
        {"x & y</b>", "x & y"},                       // no semicolon within 20 characters
        {"AT&T and a long way to go;</b>", "AT&T and a long way to go;"},
        {"line\r\nnext\r\n\r\nlast</b>", "line next last"},  // line ends fold to one space
        {"\r\nstart</b>", "start"},
        {"a    b</b>", "a b"},
        {"<STYLE>p{x:1}</style>after</b>", "after"},
        {"<style>never closed</b>", ""},
        {"cut <b", "cut "},
        // Without end tags line ends and entities stay; spaces still fold.
        {"a  b\r\n&amp;", "a b\r\n&amp;"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ToText(c.html), c.expected) << c.html;
}

// What the fallback shows: plain text goes through TextToHtml first.
TEST(HtmlToText, FallbackOfPlainText) {
    EXPECT_EQ(ToText(ToHtml("Title\r\n\r\nFirst  line\r\nsecond line")),
              "Title\r\n\r\nFirst line\r\nsecond line");
}

}  // namespace

namespace {

const std::string kHead = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

std::string Compose(const std::string& text, bool header, size_t* charset = nullptr) {
    std::vector<char> buffer(text.size() * 6 + 256);
    size_t at = 0;
    size_t length = ComposeHtmlDocument(text.c_str(), header, buffer.data(), buffer.size(), &at);
    EXPECT_EQ(length, strlen(buffer.data()));
    if (charset != nullptr) *charset = at;
    return buffer.data();
}

TEST(ComposeHtmlDocument, Cases) {
    struct Case {
        const char* text;
        bool header;
        std::string expected;
    } cases[] = {
        // With an end tag the text goes in unchanged.
        {"<b>Hi</b>  there", true, "<html>" + kHead + "<b>Hi</b>  there</html>"},
        {"<b>Hi</b>", false, "<html><b>Hi</b></html>"},
        // Its own html element, after leading spaces and in any case, is not doubled.
        {"  <HTML><body>x</body></HTML>", false, "<html><body>x</body></HTML>"},
        // Plain text becomes simple HTML, the whole document included.
        {"A\r\n\r\nB", false, kStyle + "<html>A<br><br>B</html>"},
        {"<HTML>a  b", true, kStyle + "<html>" + kHead + "a &nbsp;b"},
    };
    for (const Case& c : cases) EXPECT_EQ(Compose(c.text, c.header), c.expected) << c.text;
}

TEST(ComposeHtmlDocument, CharsetOffsetNamesUtf8) {
    size_t at = 0;
    for (const char* text : {"<b>x</b>", "plain  text"}) {
        std::string document = Compose(text, true, &at);
        EXPECT_EQ(document.compare(at, 5, "utf-8"), 0) << text;
    }
    Compose("<b>x</b>", false, &at);
    EXPECT_EQ(at, 0u);
}

}  // namespace
