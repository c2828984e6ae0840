#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Ref.h"

namespace keel {
namespace extension {

class AssetsManagerEx;
struct ManagerLink;

// One report of a hot-update manager. The counters it answers are the
// manager's at the time of the question. It does not keep its manager
// alive: once the manager is gone it answers null for the manager and 0 (or
// false) for the counters.
class EventAssetsManagerEx : public Ref {
public:
    enum class EventCode : int32_t {
        NoLocalManifest = 0,
        ManifestFetchFailed = 1,
        ManifestUnreadable = 2,
        NewVersionFound = 3,
        NoUpdateNeeded = 4,
        Progress = 5,
        AssetDone = 6,
        AssetFailed = 7,
        UpdateDone = 8,
        UpdateIncomplete = 9,
        UnzipFailed = 10,
    };

    // The name is not kept.
    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, int32_t eventCode,
                         const std::string& assetId = "", const std::string& message = "", int32_t curleCode = 0,
                         int32_t curlmCode = 0);
    ~EventAssetsManagerEx() override;

    int32_t getEventCode() const { return _eventCode; }
    // Null once the manager is gone.
    AssetsManagerEx* getAssetsManagerEx() const;
    const std::string& getMessage() const { return _message; }
    const std::string& getAssetId() const { return _assetId; }
    int32_t getCURLECode() const { return _curleCode; }
    int32_t getCURLMCode() const { return _curlmCode; }

    bool isResuming() const;
    // Fractions from 0 to 1; 0 while the total is not known.
    float getPercent() const;
    float getPercentByFile() const;
    double getDownloadedBytes() const;
    double getTotalBytes() const;
    int32_t getDownloadedFiles() const;
    int32_t getTotalFiles() const;

private:
    int32_t _eventCode;
    std::shared_ptr<const ManagerLink> _manager;
    std::string _message;
    std::string _assetId;
    int32_t _curleCode;
    int32_t _curlmCode;
};

} // namespace extension
} // namespace keel
