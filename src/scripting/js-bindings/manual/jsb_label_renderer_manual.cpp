/*
 * Gives each script-side label renderer two zero-filled ArrayBuffers, a configuration block and a
 * layout block, seeds a few of their fields and hands their backing stores to the native renderer,
 * so both sides read and write the same bytes. The scripts learn where each field lives from JSON
 * tables of name, type, byte offset and size, published on jsb.LabelRenderer.
 * register_label_renderer_init needs the prototype the generated registration recorded.
 * register_label_renderer_fields looks the class up on jsb, and when the class is absent it sets
 * only the byte-order flag.
 */
#include "scripting/js-bindings/manual/jsb_label_renderer_manual.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "renderer/label/LabelLayoutBlock.h"
#include "renderer/label/LabelRenderer.h"
#include "scripting/js-bindings/auto/jsb_keel_auto_label_renderer.hpp"

namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";

// One entry of a published table; offset and size are bytes from the start of the block.
struct Field {
    const char* name;
    const char* type;
    int offset;
    int size;
};

// These offsets and the ones in writeInitialConfig are written out separately: moving a field
// means changing both and keeping it within kConfigSize.
const Field kConfigFields[] = {
    {"updateFlags", "int32", 0, 4},
    {"fontSize", "float", 4, 4},
    {"fontSizeRetina", "float", 8, 4},
};

// Packed without padding: the four-byte fields fill bytes 0 to 51 and the one-byte ones 52 to 58,
// so the layout block needs at least 59 bytes for them to fit.
const Field kLayoutFields[] = {
    {"lineHeight", "float", 0, 4},     {"outlineSize", "float", 4, 4},   {"spaceX", "float", 8, 4},
    {"width", "float", 12, 4},         {"height", "float", 16, 4},       {"anchorX", "float", 20, 4},
    {"anchorY", "float", 24, 4},       {"shadowX", "float", 28, 4},      {"shadowY", "float", 32, 4},
    {"shadowBlur", "int32", 36, 4},    {"shadowColor", "Color4B", 40, 4}, {"color", "Color4B", 44, 4},
    {"outlineColor", "Color4B", 48, 4}, {"wrap", "bool", 52, 1},          {"bold", "bool", 53, 1},
    {"italic", "bool", 54, 1},         {"underline", "bool", 55, 1},     {"valign", "int8", 56, 1},
    {"halign", "int8", 57, 1},         {"overflow", "int8", 58, 1},
};

template <typename T>
void put(uint8_t* bytes, size_t offset, T value) {
    // memcpy stores at any offset whatever its alignment, in the host's byte order.
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// Fields not written here stay zero from the buffer's creation; updateFlags starts at -1, every
// bit set.
void writeInitialConfig(uint8_t* cfg) {
    put<int32_t>(cfg, 0, -1);
    put<float>(cfg, 4, 20.0f);
    put<float>(cfg, 8, 0.0f);
}

// Both anchors start at 0.5, shadowBlur at -1, valign and halign at 1; every other byte, colours
// included, stays zero.
void writeInitialLayout(uint8_t* layout) {
    put<float>(layout, 20, 0.5f);
    put<float>(layout, 24, 0.5f);
    put<int32_t>(layout, 36, -1);
    layout[56] = 1;
    layout[57] = 1;
}

// A zero-filled ArrayBuffer stored as `name` on `owner`, with its bytes and
// what keeps them; false when it could not be made.
bool makeBlock(se::Object* owner, const char* name, size_t length, keel::LabelSharedBytes* out) {
    se::HandleObject buffer(se::Object::createArrayBufferObject(nullptr, length));
    if (buffer.get() == nullptr) {
        return false;
    }
    uint8_t* data = nullptr;
    size_t byteLength = 0;
    // A length other than the one asked for would let the writes at fixed offsets run past the
    // end, so the block is refused.
    if (!buffer->getArrayBufferData(&data, &byteLength) || byteLength != length) {
        return false;
    }
    owner->setProperty(name, se::Value(buffer.get()));
    out->data = data;
    out->length = byteLength;
    out->keeper = buffer->getBackingStore();
    // Without a backing store the renderer could not keep the bytes alive, so this is a failure
    // even though the property is already set.
    return out->keeper != nullptr;
}

bool js_engine_LabelRenderer_init(se::State& s) {
    auto* renderer = static_cast<keel::LabelRenderer*>(s.nativeThisObject());
    if (renderer == nullptr) {
        se::internal::reportPrecondition(kSource, 634, "js_engine_LabelRenderer_init",
                                         "js_engine_LabelRenderer_init : Invalid Native Object");
        return false;
    }
    const se::ValueArray& args = s.args();
    // The one argument is the script component handed to setJsComponent; a wrong call is rejected
    // before any buffer is made.
    if (args.size() != 1 || !args[0].isObject()) {
        se::internal::reportError(kSource, 669, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 1);
        return false;
    }
    se::Object* self = s.thisObject();
    keel::LabelSharedBytes cfg;
    keel::LabelSharedBytes layout;
    if (!makeBlock(self, "_cfg", keel::LabelRenderer::kConfigSize, &cfg) ||
        !makeBlock(self, "_layout", keel::LabelLayoutBlock::kSize, &layout)) {
        return false;
    }
    // Starting values go in before binding, so the renderer never sees the blocks before they are
    // seeded.
    writeInitialConfig(cfg.data);
    writeInitialLayout(layout.data);
    // The renderer holds both backing stores: the scripts may drop or replace
    // the buffers, the bytes stay until the next init or the renderer's end.
    renderer->bindSharedBlock(self, std::move(cfg), std::move(layout));
    renderer->setJsComponent(args[0].toObject());
    return true;
}
SE_BIND_FUNC_AT(js_engine_LabelRenderer_init, kSource, 672)

// {"name": {"type": "float", "offset": 4, "size": 4}, ...}
template <size_t N>
std::string describe(const Field (&fields)[N]) {
    std::string json = "{";
    for (size_t i = 0; i < N; ++i) {
        // Commas go only between entries, so a one-entry table has none.
        if (i != 0) {
            json += ",";
        }
        json += "\"";
        json += fields[i].name;
        json += "\": {\"type\": \"";
        json += fields[i].type;
        json += "\",\"offset\": " + std::to_string(fields[i].offset);
        json += ",\"size\": " + std::to_string(fields[i].size) + "}";
    }
    json += "}";
    return json;
}

void publish(se::Object* cls, const char* name, const std::string& json) {
    se::HandleObject table(se::Object::createJSONObject(json));
    // JSON that fails to parse leaves the class without that table, with no report.
    if (table.get() != nullptr) {
        cls->setProperty(name, se::Value(table.get()));
    }
}

} // namespace

void register_label_renderer_init() {
    if (jsb_keel_LabelRenderer_proto != nullptr) {
        jsb_keel_LabelRenderer_proto->defineFunction("init", _SE(js_engine_LabelRenderer_init));
    }
}

void register_label_renderer_fields(se::Object* global) {
    se::Value jsbValue;
    // A missing or non-object jsb is replaced on the global by a fresh plain object.
    if (!global->getProperty("jsb", &jsbValue) || !jsbValue.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        jsbValue.setObject(created.get());
        global->setProperty("jsb", jsbValue);
    }
    se::Object* jsb = jsbValue.toObject();
    jsb->setProperty("__isLittleEndian__", se::Value(true));
    se::Value cls;
    // Without the class there is nothing to describe.
    if (!jsb->getProperty("LabelRenderer", &cls) || !cls.isObject()) {
        return;
    }
    publish(cls.toObject(), "_cfgFields", describe(kConfigFields));
    publish(cls.toObject(), "_layoutFields", describe(kLayoutFields));
}
