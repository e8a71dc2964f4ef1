#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "script/script_line.h"

namespace {

void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    setenv(name, value, 1);
#endif
}

struct LineCase {
    const char* text;
    bool wantValue;
    const char* name;
    const char* value;
    bool hasValue;
    const char* rest;  // the text after the line end
};

TEST(ReadScriptLine, NamesValuesAndLineEnds) {
    const LineCase cases[] = {
        {"path=C:\\Apps", true, "path", "C:\\Apps", true, ""},
        {"Path = C:\\Apps", true, "Path ", " C:\\Apps", true, ""},  // spaces are kept
        {"Title=a=b", true, "Title", "a=b", true, ""},               // later '=' are plain
        {"Silent", true, "Silent", "", false, ""},
        {"Silent=", true, "Silent", "", true, ""},
        {"=x", true, "", "x", true, ""},
        {"a=b", false, "a=b", "", false, ""},                        // no splitting in blocks
        {"a=1\r\nb=2", true, "a", "1", true, "b=2"},
        {"a=1\nb=2", true, "a", "1", true, "b=2"},
        {"a=1\rb=2", true, "a", "1", true, "b=2"},                   // a lone CR keeps the next character
        {"a=1\r\rb", true, "a", "1", true, "\rb"},
        {"a=1\n\r\nb", true, "a", "1", true, "\r\nb"},
        {"\r\nb", true, "", "", false, "b"},
    };
    auto line = std::make_unique<ScriptLine>();
    for (const LineCase& c : cases) {
        memset(line.get(), 'x', sizeof(ScriptLine));
        line->name[0] = line->value[0] = 0;
        const char* next = ReadScriptLine(c.text, c.wantValue, line.get());
        ASSERT_NE(next, nullptr) << c.text;
        EXPECT_STREQ(line->name, c.name) << c.text;
        if (c.wantValue) {
            EXPECT_STREQ(line->value, c.value) << c.text;
            EXPECT_EQ(line->hasValue, c.hasValue) << c.text;
            EXPECT_FALSE(line->refused) << c.text;
        }
        EXPECT_STREQ(next, c.rest) << c.text;
    }
}

TEST(ReadScriptLine, EndOfText) {
    ScriptLine line;
    EXPECT_EQ(ReadScriptLine(nullptr, true, &line), nullptr);
    EXPECT_EQ(ReadScriptLine("", true, &line), nullptr);
    // A last line without a line end is read whole.
    const char* script = "a=1\nb=2";
    const char* p = ReadScriptLine(script, true, &line);
    p = ReadScriptLine(p, true, &line);
    EXPECT_STREQ(line.name, "b");
    EXPECT_STREQ(line.value, "2");
    EXPECT_EQ(ReadScriptLine(p, true, &line), nullptr);
}

TEST(ReadScriptLine, ValuesAreExpandedFromTheEnvironment) {
    SetVariable("KEZ_SCRIPT_TEST_DIR", "C:\\Tools");
    auto line = std::make_unique<ScriptLine>();
    ReadScriptLine("Path=%KEZ_SCRIPT_TEST_DIR%\\App", true, line.get());
    EXPECT_STREQ(line->value, "C:\\Tools\\App");
    ReadScriptLine("Path=%KEZ_SCRIPT_TEST_NOT_SET%\\App", true, line.get());
    EXPECT_STREQ(line->value, "%KEZ_SCRIPT_TEST_NOT_SET%\\App");
    // The name is never expanded, nor a whole line read without a value.
    ReadScriptLine("%KEZ_SCRIPT_TEST_DIR%=x", true, line.get());
    EXPECT_STREQ(line->name, "%KEZ_SCRIPT_TEST_DIR%");
    ReadScriptLine("a=%KEZ_SCRIPT_TEST_DIR%", false, line.get());
    EXPECT_STREQ(line->name, "a=%KEZ_SCRIPT_TEST_DIR%");
}

// Lines that do not fit: command lines are dropped whole (a cut Delete or Setup
// value would act on something else), text lines are cut; the next line is read.
TEST(ReadScriptLine, OverlongLines) {
    auto line = std::make_unique<ScriptLine>();
    std::string longValue(5000, 'v');
    std::string script = "Delete=" + longValue + "\r\nSilent=1";
    const char* next = ReadScriptLine(script.c_str(), true, line.get());
    EXPECT_TRUE(line->refused);
    EXPECT_FALSE(line->hasValue);
    EXPECT_STREQ(line->name, "");
    EXPECT_STREQ(line->value, "");
    EXPECT_STREQ(next, "Silent=1");
    ReadScriptLine(next, true, line.get());
    EXPECT_FALSE(line->refused);
    EXPECT_STREQ(line->name, "Silent");

    next = ReadScriptLine(script.c_str(), false, line.get());
    EXPECT_EQ(strlen(line->name), kScriptTextSize - 1);
    EXPECT_STREQ(next, "Silent=1");

    // 4095 characters still fit.
    std::string exact = "T=" + std::string(kScriptTextSize - 3, 'w');
    ReadScriptLine(exact.c_str(), true, line.get());
    EXPECT_FALSE(line->refused);
    EXPECT_EQ(strlen(line->value), kScriptTextSize - 3);
}

TEST(ReadScriptLine, ExpansionPastTheBufferIsRefused) {
    SetVariable("KEZ_SCRIPT_TEST_LONG", std::string(3000, 'L').c_str());
    auto line = std::make_unique<ScriptLine>();
    ReadScriptLine("Setup=%KEZ_SCRIPT_TEST_LONG%", true, line.get());
    EXPECT_FALSE(line->refused);
    EXPECT_EQ(strlen(line->value), 3000u);
    const char* next = ReadScriptLine("Setup=%KEZ_SCRIPT_TEST_LONG%%KEZ_SCRIPT_TEST_LONG%\nb", true, line.get());
    EXPECT_TRUE(line->refused);
    EXPECT_STREQ(line->name, "");
    EXPECT_STREQ(line->value, "");
    EXPECT_STREQ(next, "b");
}

struct FieldCase {
    const char* value;
    const char* fields[7];  // expected fields, up to a null
};

TEST(SplitField, QuotingAndSeparators) {
    const FieldCase cases[] = {
        {"a,  \"b,c\",d", {"a", "b,c", "d"}},
        {"\"\"word", {"\"word"}},                     // a leading pair is one literal quote
        {"say \"hi", {"say \"hi"}},                   // a quote with no partner is a character
        {"\"\",x", {"", "x"}},                        // an empty quoted field
        {"\"\"", {""}},
        {"a\"\"b", {"a\"b"}},
        {"\"x\"\"y\",z", {"x\"y", "z"}},
        {"a ,b", {"a ", "b"}},                        // spaces before a comma stay
        {"a,\t b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"P,app.exe,My Tools,Tool description,Tool,app.ico", {"P", "app.exe", "My Tools", "Tool description", "Tool", "app.ico"}},
        {"a,", {"a"}},
    };
    for (const FieldCase& c : cases) {
        const char* p = c.value;
        char out[kScriptTextSize];
        for (int i = 0; i < 6; i++) {
            p = SplitField(p, out);
            std::string expected = c.fields[i] != nullptr ? c.fields[i] : "";
            EXPECT_EQ(out, expected) << c.value << " field " << i + 1;
        }
        // Past the last field: nothing more, and the field is empty.
        EXPECT_EQ(SplitField(p, out), nullptr) << c.value;
        EXPECT_STREQ(out, "") << c.value;
    }
}

}  // namespace
