// Vertex and index buffers and vertex formats.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "support/GLRecorder.h"
#include "support/GfxTest.h"

namespace keeltest {
namespace {

using keel::renderer::IndexBuffer;
using keel::renderer::VertexBuffer;
using keel::renderer::VertexFormat;
using testing::ElementsAre;
using testing::HasSubstr;

class GfxBuffers : public GfxTest {
protected:
    // The bytes GL holds in the buffer bound to `target`.
    static std::vector<uint8_t> storeOf(GLenum target, GLuint buffer, size_t bytes) {
        glBindBuffer(target, buffer);
        std::vector<uint8_t> out(bytes);
        // Maps the first `bytes` bytes read-only; if mapping fails the vector stays zero-filled,
        // so a bad read shows up as zeros in the comparison and does not crash.
        const void* mapped = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
        if (mapped != nullptr) {
            std::memcpy(out.data(), mapped, bytes);
        }
        // Unmapping is needed because GL does not let later calls use a buffer while it is still
        // mapped.
        glUnmapBuffer(target);
        return out;
    }
};

// Six 4-byte indices make 24 bytes. An update at offset 0 may grow the store, an update at another
// offset may only write inside it, and an update that fits is sent as glBufferSubData.
TEST_F(GfxBuffers, IndexBufferGrowsOnlyFromTheStart) {
    auto* indices = keep(new IndexBuffer());
    const uint32_t six[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(indices->init(device(), GL_UNSIGNED_INT, GL_STATIC_DRAW, six, sizeof(six), 6));
    EXPECT_EQ(indices->getBytes(), 24u);
    EXPECT_EQ(indices->getBytesPerIndex(), 4u);

    const uint32_t eight[8] = {};
    GLRecorder::start();
    // A larger write at offset 0 re-creates the whole store with glBufferData at 32 bytes, and the
    // count follows as 32 / 4 = 8.
    indices->update(0, eight, sizeof(eight));
    EXPECT_THAT(GLRecorder::only(GLRecorder::stop(), "glBufferData"), ElementsAre(HasSubstr("(34963, 32, 0, ")));
    EXPECT_EQ(indices->getBytes(), 32u);
    EXPECT_EQ(indices->getCount(), 8u);

    // 24 + 16 = 40 bytes would run past the 32-byte store. Growth is allowed only from offset 0,
    // so this write is logged and dropped.
    const auto refused = captureStdout([&] { indices->update(24, eight, 16); });
    EXPECT_THAT(refused, HasSubstr("E/renderer (97): Failed to update index buffer data, bytes exceed."));
    GLRecorder::start();
    indices->update(4, eight, 4);
    EXPECT_THAT(GLRecorder::stop(), testing::Contains(HasSubstr("glBufferSubData(34963, 4, 4, ")));
}

// Without data, init makes no GL store. The first update at offset 4 must allocate 4 + 4 = 8 bytes
// with a null pointer (the 0 in the call), then copy only the 4 given bytes, so bytes 0 to 3 read
// back as zeros.
TEST_F(GfxBuffers, AFirstUploadNeverReadsPastTheGivenBytes) {
    auto* indices = keep(new IndexBuffer());
    ASSERT_TRUE(indices->init(device(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0, 4));
    EXPECT_EQ(indices->getStoreBytes(), 0u) << "no store without data";
    const uint8_t part[4] = {1, 2, 3, 4};
    GLRecorder::start();
    indices->update(4, part, sizeof(part));
    const std::vector<std::string> calls = GLRecorder::stop();
    EXPECT_THAT(GLRecorder::only(calls, "glBufferData"), ElementsAre(HasSubstr("(34963, 8, 0, ")));
    EXPECT_THAT(GLRecorder::only(calls, "glBufferSubData"), ElementsAre(HasSubstr("(34963, 4, 4, ")));
    EXPECT_EQ(storeOf(GL_ELEMENT_ARRAY_BUFFER, indices->getHandle(), 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4}));

    // Short data at init fills only the start of the store.
    auto* vertices = keep(new VertexBuffer());
    const float one[4] = {1, 2, 3, 4};
    GLRecorder::start();
    // Three _positionUv vertices make a 48-byte store, so one vertex is 16 bytes. Only the 16
    // given bytes are copied, at offset 0.
    ASSERT_TRUE(vertices->init(device(), _positionUv, GL_STATIC_DRAW, one, sizeof(one), 3));
    const std::vector<std::string> init = GLRecorder::stop();
    EXPECT_THAT(GLRecorder::only(init, "glBufferData"), ElementsAre(HasSubstr("(34962, 48, 0, ")));
    EXPECT_THAT(GLRecorder::only(init, "glBufferSubData"), ElementsAre(HasSubstr("(34962, 0, 16, ")));
}

// Creating or updating a buffer must not change the bindings that drawing relies on. After a draw,
// a second index buffer's init leaves the drawn one bound, and a vertex update leaves the array
// binding at 0.
TEST_F(GfxBuffers, UploadsLeaveTheDrawStateBindings) {
    auto* current = keep(new IndexBuffer());
    const uint16_t three[3] = {0, 1, 2};
    current->init(device(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, three, sizeof(three), 3);
    device()->setIndexBuffer(current);
    device()->setVertexBuffer(0, makeFullQuad());
    device()->setProgram(makeProgram(kPositionUvVertexShader, kColorFragmentShader));
    device()->draw(0, 3);

    auto* other = keep(new IndexBuffer());
    other->init(device(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, three, sizeof(three), 3);
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), current->getHandle());

    makeFullQuad()->update(0, three, sizeof(three));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// init refuses a null device, a null format, and counts whose byte size does not fit in 32 bits.
// For example, 0xFFFFFFFF indices of 4 bytes, or 0x10000000 vertices of 16 bytes (that is 2^32). A
// refused init leaves handle 0.
TEST_F(GfxBuffers, NullDeviceFormatOrAHugeCountIsRefused) {
    auto* indices = keep(new IndexBuffer());
    auto* vertices = keep(new VertexBuffer());
    EXPECT_FALSE(indices->init(nullptr, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0, 3));
    EXPECT_FALSE(vertices->init(device(), nullptr, GL_STATIC_DRAW, nullptr, 0, 3));
    EXPECT_FALSE(vertices->init(nullptr, _positionUv, GL_STATIC_DRAW, nullptr, 0, 3));
    EXPECT_FALSE(indices->init(device(), GL_UNSIGNED_INT, GL_STATIC_DRAW, nullptr, 0, 0xFFFFFFFFu));
    EXPECT_FALSE(vertices->init(device(), _positionUv, GL_STATIC_DRAW, nullptr, 0, 0x10000000u));
    EXPECT_EQ(indices->getHandle(), 0u);
    EXPECT_EQ(vertices->getHandle(), 0u);
    // Updates of buffers without a GL buffer report and upload nothing.
    const uint8_t data[4] = {};
    EXPECT_THAT(captureStdout([&] { indices->update(0, data, 4); }),
                HasSubstr("E/renderer (85): The buffer is destroyed"));
    EXPECT_THAT(captureStdout([&] { vertices->update(0, data, 4); }),
                HasSubstr("E/renderer (86): The buffer is destroyed"));
}

// The second destroy finds no handle and issues no glDeleteBuffers. Destroy also clears the format
// pointer.
TEST_F(GfxBuffers, DestroyTwiceDeletesOnce) {
    VertexBuffer* vertices = makeFullQuad();
    GLRecorder::start();
    vertices->destroy();
    vertices->destroy();
    EXPECT_EQ(GLRecorder::only(GLRecorder::stop(), "glDeleteBuffers").size(), 1u);
    EXPECT_EQ(vertices->getFormat(), nullptr);
}

// Offsets are the running sum of element sizes, and every stride is the whole vertex size. Two
// floats take 8 bytes and four unsigned bytes take 4, so the vertex is 12 bytes and a_color sits
// at offset 8. Lookup is by name hash, and an absent name gives null.
TEST_F(GfxBuffers, VertexFormatLayout) {
    VertexFormat format({{"a_position", 2, GL_FLOAT, false}, {"a_color", 4, GL_UNSIGNED_BYTE, true}});
    EXPECT_EQ(format.getBytes(), 12u);
    const VertexFormat::Element* position = format.getElement(hashOf("a_position"));
    const VertexFormat::Element* color = format.getElement(hashOf("a_color"));
    ASSERT_NE(position, nullptr);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(position->offset, 0u);
    EXPECT_EQ(color->offset, 8u);
    EXPECT_EQ(position->stride, 12u);
    EXPECT_EQ(color->stride, 12u);
    EXPECT_TRUE(color->normalize);
    EXPECT_EQ(format.getElement(hashOf("a_uv0")), nullptr);

    std::string log = captureStdout([] {
        // An attribute type the format does not know logs a warning and adds no bytes, so only
        // a_position's 8 bytes count.
        VertexFormat odd({{"a_position", 2, GL_FLOAT, false}, {"a_weird", 2, GL_INT_VEC2, false}});
        EXPECT_EQ(odd.getBytes(), 8u);
    });
    EXPECT_THAT(log, HasSubstr("W/renderer (47): Unknown ATTR_TYPE: 35667"));

    // A repeated name still adds its bytes (8 + 4 = 12), and lookup finds the later element at
    // offset 8.
    VertexFormat twice({{"a_uv0", 2, GL_FLOAT, false}, {"a_uv0", 4, GL_UNSIGNED_BYTE, true}});
    EXPECT_EQ(twice.getBytes(), 12u);
    EXPECT_EQ(twice.getElement(hashOf("a_uv0"))->offset, 8u);

    EXPECT_EQ(VertexFormat::posUvColor()->getBytes(), 20u);
    EXPECT_EQ(VertexFormat::posUvColorColor0()->getBytes(), 24u);
}

// Element sizes are summed without 32-bit wrap, and a vertex is capped at 2048 bytes. A refused
// format logs "vertex format refused", reports 0 bytes and keeps no names or elements.
TEST_F(GfxBuffers, VertexSizesAreCountedWithoutWrapAndCapped) {
    struct Case {
        const char* name;
        std::vector<VertexFormat::Info> infos;
        bool refused;
        uint32_t bytes;
    };
    // Around the cap, 8 + 2041 = 2049 bytes is refused and 8 + 510 × 4 = 2048 is kept. An empty
    // list is valid and has 0 bytes.
    const Case cases[] = {
        // In 32 bits: a 4-byte vertex with a_position 0xFFFFFFFC bytes in.
        {"padding that wraps the vertex",
         {{"pad", 0x3FFFFFFF, GL_FLOAT, false}, {"a_position", 2, GL_FLOAT, false}}, true, 0},
        // In 32 bits: an element of 0 bytes.
        {"an element of 4 GiB", {{"a_position", 2, GL_FLOAT, false}, {"pad", 0x40000000, GL_FLOAT, false}}, true, 0},
        {"one byte past the cap",
         {{"a_position", 2, GL_FLOAT, false}, {"pad", 2041, GL_UNSIGNED_BYTE, false}}, true, 0},
        {"exactly the cap", {{"a_position", 2, GL_FLOAT, false}, {"pad", 510, GL_FLOAT, false}}, false, 2048},
        {"no elements", {}, false, 0},
    };
    for (const Case& c : cases) {
        const std::string log = captureStdout([&] {
            VertexFormat format(c.infos);
            EXPECT_EQ(format.isValid(), !c.refused) << c.name;
            EXPECT_EQ(format.getBytes(), c.bytes) << c.name;
            const VertexFormat::Element* position = format.getElement(hashOf("a_position"));
            if (c.refused) {
                // Nothing of it is left to point into a vertex.
                EXPECT_EQ(position, nullptr) << c.name;
                EXPECT_TRUE(format.getNames().empty()) << c.name;
            } else if (position != nullptr) {
                EXPECT_EQ(position->stride, c.bytes) << c.name;
            }
        });
        // The refusal message must appear exactly when the case is refused, so kept formats never
        // log it.
        EXPECT_EQ(log.find("vertex format refused") != std::string::npos, c.refused) << c.name << ": " << log;
    }
}

} // namespace
} // namespace keeltest
