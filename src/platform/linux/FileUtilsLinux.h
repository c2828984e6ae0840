#pragma once

#include <string>

#include "platform/FileUtils.h"

namespace keel {

// FileUtils on Linux. Relative names are looked up inside the game folder (the
// "bundle"), absolute ones on the file system; the writable path defaults to a
// data folder; property lists are XML files (binary ones are read too) written
// as every whole-file write is (writeFileAtomically).
class FileUtilsLinux : public FileUtils {
public:
    // The game folder. A relative path is taken from the current directory at
    // the time of the call; empty means the current directory when the instance
    // is made. Read by each instance once, when it is constructed, so set it
    // before the first FileUtils::getInstance (or reset with setDelegate(nullptr)).
    static void setBundlePath(const std::string& path);
    // The default writable folder, ending with "/". Empty restores the default:
    // $XDG_DATA_HOME/keel/default/, else $HOME/.local/share/keel/default/.
    // Created on demand when getWritablePath hands it out.
    static void setDocumentsPath(const std::string& path);
    static std::string getDocumentsPath();

    ~FileUtilsLinux() override;

    // This instance's game folder: absolute, ending with "/".
    const std::string& getBundleRoot() const { return _bundleRoot; }

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    bool writeToFile(ValueMap& dict, const std::string& fullPath) override;
    bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) override;
    bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool createDirectory(const std::string& dirPath) override;
    bool removeDirectory(const std::string& dirPath) override;

protected:
    bool isFileExistInternal(const std::string& filePath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;
    void valueMapCompact(ValueMap& valueMap) override;
    void valueVectorCompact(ValueVector& valueVector) override;

private:
    friend class FileUtils; // getInstance makes the instance

    FileUtilsLinux();

    // The path of `filename` in the game folder's `subdirectory`, or "" when it is not there.
    std::string bundleResourcePath(const std::string& subdirectory, const std::string& filename) const;

    std::string _bundleRoot;
};

} // namespace keel
