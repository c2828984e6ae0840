/*
 * Answers a manager's report questions by reading through a shared link object that the manager
 * hands out, rather than through the manager itself. Every counter getter looks the manager up
 * through that link at call time. It falls back to 0, 0.0 or false when the link or the manager
 * pointer it holds is null. The event name passed to the constructor is dropped.
 */
#include "extensions/assets-manager/EventAssetsManagerEx.h"

#include "extensions/assets-manager/AssetsManagerEx.h"

namespace keel {
namespace extension {

EventAssetsManagerEx::EventAssetsManagerEx(const std::string&, AssetsManagerEx* manager, int32_t eventCode,
                                           const std::string& assetId, const std::string& message,
                                           int32_t curleCode, int32_t curlmCode)
    : _eventCode(eventCode),
      _manager(manager != nullptr ? manager->getLink() : nullptr),
      _message(message),
      _assetId(assetId),
      _curleCode(curleCode),
      _curlmCode(curlmCode) {}

EventAssetsManagerEx::~EventAssetsManagerEx() = default;

AssetsManagerEx* EventAssetsManagerEx::getAssetsManagerEx() const {
    return _manager != nullptr ? _manager->manager : nullptr;
}

bool EventAssetsManagerEx::isResuming() const {
    const AssetsManagerEx* manager = getAssetsManagerEx();
    return manager != nullptr && manager->isResuming();
}

float EventAssetsManagerEx::getPercent() const {
    const AssetsManagerEx* manager = getAssetsManagerEx();
    // The negated comparison also sends a NaN total to 0. Example: 512 of 2048 bytes gives 0.25.
    if (manager == nullptr || !(manager->getTotalBytes() > 0.0)) {
        return 0.0f;
    }
    return static_cast<float>(manager->getDownloadedBytes() / manager->getTotalBytes());
}

float EventAssetsManagerEx::getPercentByFile() const {
    const AssetsManagerEx* manager = getAssetsManagerEx();
    // Example: 3 of 12 files gives 0.25; a total of 0 or less gives 0 instead of a division by
    // zero.
    if (manager == nullptr || manager->getTotalFiles() <= 0) {
        return 0.0f;
    }
    return static_cast<float>(manager->getDownloadedFiles()) / static_cast<float>(manager->getTotalFiles());
}

double EventAssetsManagerEx::getDownloadedBytes() const {
    const AssetsManagerEx* manager = getAssetsManagerEx();
    return manager != nullptr ? manager->getDownloadedBytes() : 0.0;
}

double EventAssetsManagerEx::getTotalBytes() const {
    const AssetsManagerEx* manager = getAssetsManagerEx();
    return manager != nullptr ? manager->getTotalBytes() : 0.0;
}

int32_t EventAssetsManagerEx::getDownloadedFiles() const {
    const AssetsManagerEx* manager = getAssetsManagerEx();
    return manager != nullptr ? manager->getDownloadedFiles() : 0;
}

int32_t EventAssetsManagerEx::getTotalFiles() const {
    const AssetsManagerEx* manager = getAssetsManagerEx();
    return manager != nullptr ? manager->getTotalFiles() : 0;
}

} // namespace extension
} // namespace keel
