// A drive is told by what outlives the device it is mounted from: its UUID
// where both sides know one, else its file system's id where that is not
// the device's number. One known by its device only is told on that device
// alone: on another it may or may not be the same.

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <cstring>

#include "platform/linux/whole-file-write/DriveIdentity.h"

namespace keeltest {
namespace {

using keel::DriveIdentity;

// A drive on loop device 7:`minor` whose statfs id is `id` (its two halves
// as the kernel gives them), with a UUID of `uuidByte` where that is not 0.
DriveIdentity driveOf(unsigned minor, uint32_t idFirst, uint32_t idSecond, unsigned char uuidByte) {
    struct statfs system {};
    const uint32_t halves[2] = {idFirst, idSecond};
    std::memcpy(&system.f_fsid, halves, sizeof(halves));
    DriveIdentity drive = DriveIdentity::of(makedev(7, minor), system);
    if (uuidByte != 0) {
        drive.uuidLength = DriveIdentity::kUuidSize;
        std::memset(drive.uuid, uuidByte, sizeof(drive.uuid));
    }
    return drive;
}

TEST(DriveIdentity, TellsADriveByWhatOutlivesItsDevice) {
    using Match = DriveIdentity::Match;
    // XFS on 7:0 gives 0x700 for the first half of its id, on 7:2 0x702.
    struct Case {
        const char* what;
        DriveIdentity recorded;
        DriveIdentity now;
        Match expected;
    };
    const Case cases[] = {
        {"XFS back from another device, its UUID told", driveOf(0, 0x700, 0, 0xa1), driveOf(2, 0x702, 0, 0xa1),
         Match::Same},
        {"another XFS on the same device", driveOf(0, 0x700, 0, 0xa1), driveOf(0, 0x700, 0, 0xb2), Match::Other},
        {"ext4 back from another device, no UUID recorded", driveOf(0, 0x1234, 0x5678, 0),
         driveOf(2, 0x1234, 0x5678, 0xa1), Match::Same},
        {"another ext4, no UUID recorded", driveOf(0, 0x1234, 0x5678, 0), driveOf(0, 0x4321, 0x8765, 0xa1),
         Match::Other},
        {"XFS on the same device, no UUID recorded", driveOf(0, 0x700, 0, 0), driveOf(0, 0x700, 0, 0xa1),
         Match::Same},
        {"XFS from another device, no UUID recorded", driveOf(0, 0x700, 0, 0), driveOf(2, 0x702, 0, 0xa1),
         Match::Untold},
        {"XFS from another device, no UUID told now", driveOf(0, 0x700, 0, 0xa1), driveOf(2, 0x702, 0, 0),
         Match::Untold},
        {"a file system without an id, from another device", driveOf(0, 0, 0, 0), driveOf(2, 0, 0, 0),
         Match::Untold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.now.against(c.recorded), c.expected);
    }
}

} // namespace
} // namespace keeltest
