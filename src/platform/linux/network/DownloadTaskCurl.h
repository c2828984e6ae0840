#pragma once

#include <cstdint>

#include "network/DownloadTask.h"

namespace keel {
namespace network {

// The platform part of a task: which transfer of the backend it is. Ids are
// unique in the process, so a task of another downloader matches nothing.
class DownloadTaskCurl : public IDownloadTask {
public:
    explicit DownloadTaskCurl(uint64_t transferId) : transferId(transferId) {}

    const uint64_t transferId;
};

} // namespace network
} // namespace keel
