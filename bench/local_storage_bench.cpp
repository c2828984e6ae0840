// localStorage from a script against the same statements run on SQLite
// directly from C++, per call. getItem is one indexed read; setItem is one
// committed write (its own transaction), bound by SQLite's commit.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/FileUtilsLinux.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace {

// 64 is a power of two, so i & (kKeys - 1) equals i % 64. This matches the scripts' i & 63.
constexpr int kKeys = 64;
constexpr int kReadsPerRound = 1000;
constexpr int kWritesPerRound = 50;

std::string keyOf(int i) {
    return "key" + std::to_string(i);
}

// The engine with every module, its database in a temporary folder filled
// with kKeys items, and a second connection to that file for the direct calls.
struct Setup {
    std::string folder;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* replace = nullptr;

    Setup() {
        char pattern[] = "/tmp/keel-localstorage-bench-XXXXXX";
        folder = mkdtemp(pattern);
        keel::FileUtilsLinux::setDocumentsPath(folder);
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        jsb_register_all_modules();
        engine->start();
        engine->evalString(
            "var ls = sys.localStorage; var keys = [];"
            "for (var i = 0; i < 64; ++i) { keys.push('key' + i); ls.setItem(keys[i], 'value of key' + i + "
            "'.'.repeat(40)); }");
        // This second connection opens the database file in the documents folder; the doubled
        // slash resolves like a single one. Preparing against table data only succeeds because the
        // script's setItem calls above have already run.
        sqlite3_open((folder + "//jsb.sqlite").c_str(), &db);
        sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key=?;", -1, &select, nullptr);
        sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &replace, nullptr);
    }
    ~Setup() {
        sqlite3_finalize(select);
        sqlite3_finalize(replace);
        sqlite3_close_v2(db);
        std::filesystem::remove_all(folder);
    }
};

// All four benchmarks share this instance. It is built on the first call and destroyed at exit,
// which also removes the folder.
Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_ScriptGetItem(benchmark::State& state) {
    setup();
    // i & 63 cycles through key0..key63 about 15.6 times per round of 1000 reads.
    const char* round = "for (var i = 0; i < 1000; ++i) ls.getItem(keys[i & 63]);";
    for (auto _ : state) {
        se::ScriptEngine::getInstance()->evalString(round);
    }
    state.SetItemsProcessed(state.iterations() * kReadsPerRound);
}
BENCHMARK(BM_ScriptGetItem)->Unit(benchmark::kMicrosecond);

void BM_SqliteGetItem(benchmark::State& state) {
    Setup& s = setup();
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) {
        keys.push_back(keyOf(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < kReadsPerRound; ++i) {
            const std::string& key = keys[i & (kKeys - 1)];
            // SQLITE_STATIC is used because keys outlives each step.
            sqlite3_bind_text64(s.select, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            std::string value;
            // A missing key leaves value empty.
            if (sqlite3_step(s.select) == SQLITE_ROW) {
                value.assign(reinterpret_cast<const char*>(sqlite3_column_text(s.select, 0)),
                             static_cast<size_t>(sqlite3_column_bytes(s.select, 0)));
            }
            // The statement must be reset before it is bound and stepped again.
            sqlite3_reset(s.select);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadsPerRound);
}
BENCHMARK(BM_SqliteGetItem)->Unit(benchmark::kMicrosecond);

void BM_ScriptSetItem(benchmark::State& state) {
    setup();
    // i runs 0..49, so i & 63 is i itself. The round rewrites key0..key49, each with its own
    // value.
    const char* round = "for (var i = 0; i < 50; ++i) ls.setItem(keys[i & 63], 'written ' + i);";
    for (auto _ : state) {
        se::ScriptEngine::getInstance()->evalString(round);
    }
    state.SetItemsProcessed(state.iterations() * kWritesPerRound);
}
BENCHMARK(BM_ScriptSetItem)->Unit(benchmark::kMillisecond);

void BM_SqliteSetItem(benchmark::State& state) {
    Setup& s = setup();
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (int i = 0; i < kWritesPerRound; ++i) {
        // The same key0..key49 as the script round, so both sides replace identical rows.
        keys.push_back(keyOf(i & (kKeys - 1)));
        values.push_back("written " + std::to_string(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < kWritesPerRound; ++i) {
            sqlite3_bind_text64(s.replace, 1, keys[i].data(), keys[i].size(), SQLITE_STATIC, SQLITE_UTF8);
            sqlite3_bind_text64(s.replace, 2, values[i].data(), values[i].size(), SQLITE_STATIC, SQLITE_UTF8);
            // Outside an explicit transaction, each step commits by itself, so one round is 50
            // commits.
            benchmark::DoNotOptimize(sqlite3_step(s.replace));
            sqlite3_reset(s.replace);
        }
    }
    state.SetItemsProcessed(state.iterations() * kWritesPerRound);
}
BENCHMARK(BM_SqliteSetItem)->Unit(benchmark::kMillisecond);

} // namespace
