/*
 * Keeps one Key per batch index recording what the assembler's effect there was last set up for,
 * with references to that effect and its template. setUp builds a fresh Key and returns early when
 * it matches the kept one. Otherwise it creates or recopies the effect, then sets the texture,
 * blend and batch hash and stores the new Key.
 */
#include "editor-support/spine-support/BatchMaterials.h"

#include <cstring>

#include "base/Ref.h"
#include "editor-support/spine/Enums.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace spine {

namespace {

// GL blend values.
constexpr int32_t kOne = 1;
constexpr int32_t kSrcAlpha = 0x0302;
constexpr int32_t kOneMinusSrcColor = 0x0301;
constexpr int32_t kOneMinusSrcAlpha = 0x0303;
constexpr int32_t kDstColor = 0x0306;
constexpr int32_t kFuncAdd = 0x8006;
constexpr uint32_t kBlendColorWhite = 0xFFFFFFFFu;

// Spreads each input bit across the whole word with shifts, xors and multiplications; batchHash
// folds the key parts together with it.
inline uint64_t mix64(uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ull;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebull;
    value ^= value >> 31;
    return value;
}

// The number the batcher merges materials by: every part of the batch key
// (premultiplication too: it picks the blend factors), the template
// effect's whole hash included, mixed into 53 bits (exact in a double).
double batchHash(uint32_t texture, int32_t blendMode, bool tint, bool batch, bool premultiplied,
                 uint64_t templateHashBits) {
    uint64_t h = mix64(texture + 0x9e3779b97f4a7c15ull);
    // The blend mode fills the low 32 bits and the three flags take bits 32 to 34, so no two
    // combinations overlap before mixing.
    h = mix64(h ^ (static_cast<uint64_t>(static_cast<uint32_t>(blendMode)) | (tint ? 1ull << 32 : 0) |
                   (batch ? 1ull << 33 : 0) | (premultiplied ? 1ull << 34 : 0)));
    h = mix64(h ^ templateHashBits);
    // Shifting out 11 bits leaves 53, the mantissa width of a double, so the conversion is exact.
    return static_cast<double>(h >> 11);
}

// Compares the hash by its bit pattern, so a NaN hash equals itself and -0 differs from 0.
uint64_t bitsOf(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

bool BatchMaterials::Key::operator==(const Key& other) const {
    return effect == other.effect && templateEffect == other.templateEffect &&
           templateHashBits == other.templateHashBits && texture == other.texture && blendMode == other.blendMode &&
           tint == other.tint && batch == other.batch && premultiplied == other.premultiplied;
}

BatchMaterials::~BatchMaterials() { clear(); }

uint32_t BatchMaterials::textureIdOf(const keel::renderer::Texture2D* texture) { return texture->getObjectId(); }

int32_t BatchMaterials::drawnBlendMode(uint32_t storedMode) {
    // The argument is unsigned, so a value that wrapped from a negative also lands above
    // BlendMode_Screen and is drawn as normal.
    return storedMode <= BlendMode_Screen ? static_cast<int32_t>(storedMode) : static_cast<int32_t>(BlendMode_Normal);
}

keel::renderer::CustomAssembler* BatchMaterials::startFrame(keel::renderer::NodeProxy* node,
                                                            keel::renderer::EffectVariant* templateEffect,
                                                            bool batch) {
    if (node == nullptr || templateEffect == nullptr) {
        return nullptr;
    }
    auto* assembler = dynamic_cast<keel::renderer::CustomAssembler*>(node->getAssembler());
    if (assembler == nullptr) {
        return nullptr;
    }
    assembler->reset();
    assembler->setUseModel(!batch);
    return assembler;
}

void BatchMaterials::clear() {
    for (Key& key : _keys) {
        keel::replaceRetained<keel::renderer::EffectVariant>(key.effect, nullptr);
        keel::replaceRetained<keel::renderer::EffectVariant>(key.templateEffect, nullptr);
    }
    _keys.clear();
}

void BatchMaterials::setUp(keel::renderer::CustomAssembler& assembler, size_t index,
                           keel::renderer::EffectVariant* templateEffect, keel::renderer::Texture2D* texture,
                           int32_t blendMode, bool tint, bool batch, bool premultiplied) {
    // Premultiplied colours already carry alpha, so the source factor is one rather than source
    // alpha. Additive keeps that source; multiply and screen set both factors regardless.
    int32_t source = premultiplied ? kOne : kSrcAlpha;
    int32_t destination = kOneMinusSrcAlpha;
    switch (blendMode) {
    case BlendMode_Additive:
        destination = kOne;
        break;
    case BlendMode_Multiply:
        source = kDstColor;
        destination = kOneMinusSrcAlpha;
        break;
    case BlendMode_Screen:
        source = kOne;
        destination = kOneMinusSrcColor;
        break;
    default:
        break;
    }

    Key key;
    key.effect = assembler.getEffect(index);
    key.templateEffect = templateEffect;
    key.templateHashBits = bitsOf(templateEffect->getHash());
    key.texture = textureIdOf(texture);
    key.blendMode = blendMode;
    key.tint = tint;
    key.batch = batch;
    key.premultiplied = premultiplied;
    // New slots start as empty keys; for example, index 3 with two keys kept resizes to four.
    if (_keys.size() <= index) {
        _keys.resize(index + 1);
    }
    Key& kept = _keys[index];
    // The same effect object set up the same way needs nothing. A null effect never matches, so a
    // missing one is always created.
    if (key.effect != nullptr && kept == key) {
        return;
    }
    keel::renderer::EffectVariant* effect = key.effect;
    if (effect == nullptr) {
        // The creating reference is released once the effect is handed over, and key.effect is
        // read back from the assembler; if that is null, the set-up below is skipped.
        effect = new keel::renderer::EffectVariant();
        effect->copy(*templateEffect);
        assembler.updateEffect(index, effect);
        effect->release();
        key.effect = assembler.getEffect(index);
    } else if (kept.effect != key.effect || kept.templateEffect != key.templateEffect ||
               kept.templateHashBits != key.templateHashBits) {
        // Made from another template (or by someone else): copied afresh.
        effect->copy(*templateEffect);
    }
    if (key.effect != nullptr) {
        // Texture, blend and hash are all set again even when only one part of the key changed.
        key.effect->setProperty("texture", texture, keel::renderer::EffectBase::kAllPasses);
        key.effect->setBlend(1, kFuncAdd, source, destination, kFuncAdd, source, destination, kBlendColorWhite,
                             keel::renderer::EffectBase::kAllPasses);
        key.effect->updateHash(batchHash(key.texture, blendMode, tint, batch, premultiplied, key.templateHashBits));
    }
    // The kept Key takes references to the new effect and template and drops the old ones, so the
    // next comparison is against what was just set up.
    keel::replaceRetained(kept.effect, key.effect);
    keel::replaceRetained(kept.templateEffect, key.templateEffect);
    kept.templateHashBits = key.templateHashBits;
    kept.texture = key.texture;
    kept.blendMode = key.blendMode;
    kept.tint = key.tint;
    kept.batch = key.batch;
    kept.premultiplied = key.premultiplied;
}

} // namespace spine
