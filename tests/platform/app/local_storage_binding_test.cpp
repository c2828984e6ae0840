/*
 * Tests the script object sys.localStorage by comparing what scripts read back with the rows of
 * jsb.sqlite under the writable path, read through a second, read-only connection. SetUp clears
 * storage so that each test starts empty, and callWithOutput captures a call's stdout and stderr
 * separately. The tests cover how values become text, key order and index handling, argument-count
 * errors that leave the data untouched, persistence across a restart, and reuse of an existing sys
 * object.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "TestApp.h"
#include "platform/FileUtils.h"

namespace keeltest {
namespace {

// Binding source path as it appears in the expected error lines.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";

// The rows of the database file as another connection reads them, in key order.
std::vector<std::pair<std::string, std::string>> rowsInTheFile() {
    // The database file the binding writes, under the writable path.
    const std::string path = keel::FileUtils::getInstance()->getWritablePath() + "/jsb.sqlite";
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    // If the file or its table cannot be opened or prepared, the function returns no rows.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT key, value FROM data ORDER BY ROWID;", -1, &select, nullptr) == SQLITE_OK) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Lengths come from sqlite3_column_bytes, so values with embedded NUL bytes such as
            // "a\0b" are kept whole.
            rows.emplace_back(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(select, 0))),
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                            static_cast<size_t>(sqlite3_column_bytes(select, 1))));
        }
    }
    // Both sqlite3 calls accept null handles, so cleanup also runs when open or prepare failed.
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
    return rows;
}

class LocalStorageBinding : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Clearing at start keeps keys from earlier tests out of the counts and row checks.
        eval("var ls = sys.localStorage; ls.clear();");
    }
};

TEST_F(LocalStorageBinding, ValuesAreStoredAsTheirText) {
    const struct {
        const char* expression;
        std::string text;
    } cases[] = {
        {"3", "3"},
        {"''", ""},
        // Numbers are printed with "%.17g", not as the script prints them.
        {"0.1", "0.10000000000000001"},
        {"undefined", "undefined"},
        {"null", "null"},
        {"true", "true"},
        {"({})", "[object Object]"},
        {"[1, 'a']", "1,a"},
        {"'a\\u0000b'", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const std::string code = std::string("ls.setItem('k', ") + c.expression + "); ls.getItem('k')";
        se::Value result = eval(code);
        ASSERT_TRUE(result.isString()) << c.expression;
        EXPECT_EQ(result.toString(), c.text) << c.expression;
    }
    // A key that was never stored reads as null, not as undefined or an empty string.
    EXPECT_TRUE(eval("ls.getItem('never stored')").isNull());
    // Every case wrote the key 'k', so only the last value is left in the file.
    EXPECT_EQ(rowsInTheFile(), (std::vector<std::pair<std::string, std::string>>{{"k", std::string("a\0b", 3)}}));
}

TEST_F(LocalStorageBinding, KeysComeInRowOrderAndAReplacedKeyMovesToTheEnd) {
    // Setting 'a' again puts it last, so the keys are b, c, a and the length stays 3.
    eval("ls.setItem('a', 1); ls.setItem('b', 2); ls.setItem('c', 3); ls.setItem('a', 4);");
    EXPECT_EQ(eval("[ls.key(0), ls.key(1), ls.key(2), ls.length].join()").toString(), "b,c,a,3");
    const struct {
        const char* code;
        const char* result;
    } keys[] = {
        {"ls.key(3)", ""},
        {"ls.key(1.9)", "c"},
        {"ls.key(true)", "c"},
    };
    for (const auto& k : keys) {
        Call c = callWithOutput(k.code);
        EXPECT_EQ(c.result.toString(), k.result) << k.code;
        EXPECT_EQ(c.out + c.err, "") << k.code;
    }
    // A negative index also gives "", but with a message on stdout.
    Call negative = callWithOutput("ls.key(-1)");
    EXPECT_EQ(negative.result.toString(), "");
    EXPECT_EQ(negative.out, "Error in input localStorage index Less than zero\n");

    // A string index is refused as an argument error and returns undefined; the expected text has
    // no newline before "[ERROR]".
    Call text = callWithOutput("ls.key('0')");
    EXPECT_TRUE(text.result.isUndefined());
    EXPECT_EQ(text.err, std::string("jsb: ERROR: File ") + kSource +
                            ": Line: 311, Function: JSB_localStorageKey\nError processing arguments"
                            "[ERROR] Failed to invoke JSB_localStorageKey, location: " +
                            kSource + ":321\n");

    // Assigning to length is ignored: after one removal it reads 2.
    EXPECT_EQ(eval("ls.removeItem('c'); ls.length = 7; ls.length").toInt32(), 2);
    EXPECT_EQ(eval("ls.clear(); ls.length").toInt32(), 0);
}

TEST_F(LocalStorageBinding, WrongArgumentCountsLeaveTheDatabaseUnchanged) {
    eval("ls.setItem('a', 'kept');");
    const struct {
        const char* code;
        const char* wrapper;
        int countLine;
        int outerLine;
    } calls[] = {
        {"ls.setItem('b')", "JSB_localStorageSetItem", 284, 287},
        {"ls.setItem('b', 'x', 'y')", "JSB_localStorageSetItem", 284, 287},
        {"ls.setItem()", "JSB_localStorageSetItem", 284, 287},
        {"ls.removeItem()", "JSB_localStorageRemoveItem", 261, 264},
        {"ls.removeItem('a', 'b')", "JSB_localStorageRemoveItem", 261, 264},
        {"ls.clear('all')", "JSB_localStorageClear", 299, 302},
        {"ls.getItem()", "JSB_localStorageGetItem", 242, 245},
        {"ls.getItem('a', 'b')", "JSB_localStorageGetItem", 242, 245},
        {"ls.key()", "JSB_localStorageKey", 318, 321},
    };
    for (const auto& c : calls) {
        Call result = callWithOutput(c.code);
        EXPECT_TRUE(result.result.isUndefined()) << c.code;
        EXPECT_EQ(result.err, "[ERROR] (" + std::string(kSource) + ", " + std::to_string(c.countLine) +
                                  "): Invalid number of arguments\n[ERROR] Failed to invoke " + c.wrapper +
                                  ", location: " + kSource + ":" + std::to_string(c.outerLine) + "\n")
            << c.code;
    }
    // No refused setItem stored 'b', and 'a' is untouched both through the binding and in the
    // file.
    EXPECT_EQ(eval("ls.length + ':' + ls.getItem('a') + ':' + ls.getItem('b')").toString(), "1:kept:null");
    EXPECT_EQ(rowsInTheFile(), (std::vector<std::pair<std::string, std::string>>{{"a", "kept"}}));
}

TEST_F(LocalStorageBinding, ValuesOutliveARestartAndEachStartHasANewObject) {
    // The marker is set on the object only, while the item goes to the database.
    eval("ls.setItem('kept', 'across'); sys.localStorage.marker = 1;");
    restartAndWait();
    // The item survives the restart, but the marker does not, so each start gets a new object.
    EXPECT_EQ(eval("sys.localStorage.getItem('kept') + ':' + typeof sys.localStorage.marker").toString(),
              "across:undefined");
}

TEST_F(LocalStorageBinding, AnExistingSysObjectIsExtended) {
    ASSERT_TRUE(restartWithPresetObject("sys"));
    // The expression gives "function" only if the preset property is still there and localStorage
    // was added next to it.
    EXPECT_EQ(eval("sys.mine && typeof sys.localStorage.getItem").toString(), "function");
}

} // namespace
} // namespace keeltest
