// TGA: the fallback for bytes no other format claims (TGA has no signature).

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Image.h"
#include "platform/ImageInternal.h"
#include "platform/ImageMemory.h"

namespace keel {

using namespace image_internal;

namespace {

constexpr int64_t kTGAHeaderSize = 18;

enum TGAStatus {
    kTGAOk = 0,
    kTGAReadError = 2,      // the pixel data is shorter than the header says
    kTGAColorMapped = 3,    // type 1 is not supported
    kTGAMemoryError = 4,    // too short for a header, too large, or out of memory
    kTGAUnsupportedType = 5,
};

enum TGAImageType {
    kTGAColorMappedType = 1,
    kTGATrueColor = 2,
    kTGAGrey = 3,
    kTGATrueColorRLE = 10,
};

// What the loader hands to the image: it owns `pixels` until the image takes them.
struct TGAImage {
    int status = kTGAMemoryError;
    int type = 0;
    int pixelDepth = 0;
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
    bool flipped = false;
};

// Run-length packets: a count byte (bit 7 set: one pixel value repeated;
// clear: that many literal pixels; low 7 bits: pixels after the first), then
// the pixel values. Data that ends early leaves the rest of the image zero.
void readRunLengthPixels(const unsigned char* data, int64_t length, int bytesPerPixel, int64_t pixelCount,
                         unsigned char* pixels) {
    int64_t position = kTGAHeaderSize;
    int pending = 0;
    bool isRun = false;
    unsigned char runValue[4] = {0, 0, 0, 0}; // the taken depths are 32 bits at most
    if (bytesPerPixel > static_cast<int>(sizeof(runValue))) {
        return;
    }
    for (int64_t pixel = 0; pixel < pixelCount; ++pixel) {
        unsigned char* destination = pixels + pixel * bytesPerPixel;
        if (pending > 0 && isRun) {
            memcpy(destination, runValue, static_cast<size_t>(bytesPerPixel));
            --pending;
            continue;
        }
        if (pending == 0) {
            if (position >= length) {
                return;
            }
            const unsigned char packet = data[position++];
            isRun = (packet & 0x80) != 0;
            pending = (packet & 0x7F) + 1;
        }
        if (bytesPerPixel > length - position) {
            return;
        }
        memcpy(destination, data + position, static_cast<size_t>(bytesPerPixel));
        memcpy(runValue, data + position, static_cast<size_t>(bytesPerPixel));
        position += bytesPerPixel;
        --pending;
    }
}

bool flipRows(TGAImage* tga, int bytesPerPixel) {
    const size_t rowBytes = static_cast<size_t>(tga->width) * static_cast<size_t>(bytesPerPixel);
    auto* scratch = static_cast<unsigned char*>(malloc(rowBytes));
    if (scratch == nullptr) {
        return false;
    }
    for (int top = 0, bottom = tga->height - 1; top < bottom; ++top, --bottom) {
        unsigned char* topRow = tga->pixels + static_cast<size_t>(top) * rowBytes;
        unsigned char* bottomRow = tga->pixels + static_cast<size_t>(bottom) * rowBytes;
        memcpy(scratch, topRow, rowBytes);
        memcpy(topRow, bottomRow, rowBytes);
        memcpy(bottomRow, scratch, rowBytes);
    }
    free(scratch);
    return true;
}

// The render format of a type and depth; NONE for layouts that are not taken.
Image::PixelFormat pixelFormatFor(int type, int pixelDepth) {
    if (type == kTGATrueColor || type == kTGATrueColorRLE) {
        switch (pixelDepth) {
        case 32:
            return Image::PixelFormat::RGBA8888;
        case 24:
            return Image::PixelFormat::RGB888;
        case 16:
            return Image::PixelFormat::RGB5A1;
        default:
            return Image::PixelFormat::NONE;
        }
    }
    return type == kTGAGrey && pixelDepth == 8 ? Image::PixelFormat::I8 : Image::PixelFormat::NONE;
}

// The most pixels the data after the header can fill: raw pixels are stored
// one by one, while a run-length packet is a count byte and at least one
// pixel value, and gives at most 128 pixels.
int64_t pixelsTheDataCanHold(int type, int64_t dataBytes, int bytesPerPixel) {
    if (type == kTGATrueColorRLE) {
        return dataBytes / (1 + bytesPerPixel) * 128;
    }
    return dataBytes / bytesPerPixel;
}

void loadTGA(const unsigned char* data, int64_t length, TGAImage* tga) {
    if (length < kTGAHeaderSize) {
        tga->status = kTGAMemoryError;
        return;
    }
    tga->type = data[2];
    tga->width = static_cast<int16_t>(readLE16(data + 12));
    tga->height = static_cast<int16_t>(readLE16(data + 14));
    tga->pixelDepth = data[16];
    tga->flipped = (data[17] & 0x20) != 0;
    if (tga->type == kTGAColorMappedType) {
        tga->status = kTGAColorMapped;
        return;
    }
    // Every check below comes before the pixel block exists: nothing is
    // allocated for a layout that is refused or a size the data cannot fill.
    if (pixelFormatFor(tga->type, tga->pixelDepth) == Image::PixelFormat::NONE) {
        tga->status = kTGAUnsupportedType;
        return;
    }
    const int bytesPerPixel = tga->pixelDepth / 8;
    int64_t byteCount = 0;
    if (!pixelBytesWithinLimits(tga->width, tga->height, bytesPerPixel, &byteCount)) {
        tga->status = kTGAMemoryError;
        return;
    }
    const int64_t pixelCount = byteCount / bytesPerPixel;
    if (pixelCount > pixelsTheDataCanHold(tga->type, length - kTGAHeaderSize, bytesPerPixel)) {
        tga->status = kTGAReadError;
        return;
    }
    // Zeroed: pixels that truncated run-length data never reaches stay black.
    tga->pixels = allocateZeroedImageMemory(static_cast<size_t>(byteCount));
    if (tga->pixels == nullptr) {
        tga->status = kTGAMemoryError;
        return;
    }
    // The pixels start right after the header; an ID field or colour map is not skipped.
    if (tga->type == kTGATrueColorRLE) {
        readRunLengthPixels(data, length, bytesPerPixel, pixelCount, tga->pixels);
    } else {
        memcpy(tga->pixels, data + kTGAHeaderSize, static_cast<size_t>(byteCount));
    }
    // Stored BGR(A); handed out as RGB(A).
    if (tga->pixelDepth >= 24) {
        for (int64_t offset = 0; offset < byteCount; offset += bytesPerPixel) {
            std::swap(tga->pixels[offset], tga->pixels[offset + 2]);
        }
    }
    tga->status = kTGAOk;
    if (tga->flipped) {
        if (!flipRows(tga, bytesPerPixel)) {
            tga->status = kTGAMemoryError;
            return;
        }
        tga->flipped = false;
    }
}

} // namespace

bool Image::initWithTGAData(const unsigned char* data, ssize_t dataLen) {
    TGAImage tga;
    loadTGA(data, dataLen, &tga);
    const PixelFormat format = tga.status == kTGAOk ? pixelFormatFor(tga.type, tga.pixelDepth) : PixelFormat::NONE;
    if (format == PixelFormat::NONE) {
        releaseImageMemory(tga.pixels);
        return false;
    }
    _fileType = Format::TGA;
    return adoptPixels(tga.pixels, static_cast<int64_t>(tga.width) * tga.height * (tga.pixelDepth / 8), tga.width,
                       tga.height, format, false);
}

} // namespace keel
