// Serves a folder over HTTP on loopback for script-level tests:
//
//   keel_test_file_server FOLDER [SECONDS]
//
// prints its base URL ("http://127.0.0.1:PORT") on the first line of
// standard output, then serves every file below FOLDER at "/" + its relative
// path (Range requests honoured) until it is signalled, or until SECONDS
// (default 120) have passed. In the files it serves, "@SERVER@" stands for
// the base URL and "@MD5:path@" for the MD5 of the served file at path.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/LocalHttpServer.h"
#include "support/Md5Hex.h"
#include "support/TestFiles.h"

namespace {

using keeltest::md5Hex;
using keeltest::readFile;

void replaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 120;
    keeltest::LocalHttpServer server;
    if (!server.start()) {
        std::fprintf(stderr, "file server: cannot listen\n");
        return 1;
    }
    const std::string base = server.url("");

    std::map<std::string, std::string> bodies;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) {
            std::string body = readFile(it->path());
            replaceAll(&body, "@SERVER@", base);
            bodies["/" + std::filesystem::relative(it->path(), folder).generic_string()] = body;
        }
    }
    // Checksums of the served bodies, once the addresses are in them.
    for (auto& entry : bodies) {
        size_t at = 0;
        while ((at = entry.second.find("@MD5:", at)) != std::string::npos) {
            const size_t end = entry.second.find('@', at + 5);
            if (end == std::string::npos) {
                break;
            }
            const auto named = bodies.find("/" + entry.second.substr(at + 5, end - at - 5));
            const std::string md5 = named != bodies.end() ? md5Hex(named->second) : std::string("missing");
            entry.second.replace(at, end + 1 - at, md5);
            at += md5.size();
        }
    }
    for (const auto& entry : bodies) {
        keeltest::HttpRoute route = keeltest::HttpRoute::withBody(entry.second);
        route.honourRange = true;
        server.setRoute(entry.first, route);
    }

    std::printf("%s\n", base.c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
