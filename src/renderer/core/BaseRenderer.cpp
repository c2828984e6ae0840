/*
 * Renders one view per render call. It binds the view's frame buffer, viewport and clear values,
 * then collects a draw item from each model that passes the view's culling mask and has an effect
 * and a vertex buffer. For each of the view's stage names it gathers the items whose effect has
 * passes of that stage, and hands them to the callback registered under that name. draw sets the
 * world matrices and, for each pass, looks up a program by the pass and renderer defines, uploads
 * uniforms through setProperty and applies render state before drawing. Draw items, stage infos
 * and views come from recycle pools, and pass lists are reused through _spareLists.
 */
#include "renderer/core/BaseRenderer.h"

#include <algorithm>
#include <climits>

#include "renderer/core/BuiltinUniforms.h"
#include "renderer/core/Effect.h"
#include "renderer/core/InputAssembler.h"
#include "renderer/core/Model.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/View.h"

namespace keel {
namespace renderer {

namespace {

using Type = Technique::Parameter::Type;

// The value of a number parameter that has none: zeros (alpha 1 for COLOR4).
const float* defaultNumbers(Type type) {
    // Sixteen zeros serve every type other than COLOR4, which gets opaque black.
    static const float zeros[16] = {};
    static const float color4[4] = {0, 0, 0, 1};
    return type == Type::COLOR4 ? color4 : zeros;
}

// enum16 keeps the low 16 bits of a state value and mask8 keeps the low 8, so a mask of 0x1FF
// becomes 0xFF.
uint16_t enum16(int32_t value) { return static_cast<uint16_t>(value); }
uint32_t mask8(int32_t value) { return static_cast<uint8_t>(value); }

} // namespace

// Each pool gets a factory for new records and a starting size.
BaseRenderer::BaseRenderer()
    : _drawItems([] { return new DrawItem(); }, 100), _stageInfos([] { return new StageInfo(); }, 10),
      _views([] { return new View(); }, 8) {}

// Releases the references init retained on the device and default texture, and deletes the owned
// program library.
BaseRenderer::~BaseRenderer() {
    delete _programLib;
    _programLib = nullptr;
    if (_defaultTexture != nullptr) {
        _defaultTexture->release();
    }
    if (_device != nullptr) {
        _device->release();
    }
}

bool BaseRenderer::init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& templates) {
    return init(device, templates, nullptr);
}

bool BaseRenderer::init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& templates,
                        Texture2D* defaultTexture) {
    // New references are retained before old ones are released, so passing the same device or
    // texture again keeps it alive. The program library is rebuilt for the given device on every
    // call, and the result is always true.
    if (device != nullptr) {
        device->retain();
    }
    if (_device != nullptr) {
        _device->release();
    }
    _device = device;
    if (defaultTexture != nullptr) {
        defaultTexture->retain();
    }
    if (_defaultTexture != nullptr) {
        _defaultTexture->release();
    }
    _defaultTexture = defaultTexture;
    delete _programLib;
    _programLib = new ProgramLib(device, templates);
    return true;
}

void BaseRenderer::registerStage(const std::string& name, const StageCallback& callback) {
    // emplace leaves an existing entry in place, so a second callback for the same name is
    // ignored.
    _stageCallbacks.emplace(name, callback);
}

void BaseRenderer::reset() {
    _stageInfos.reset();
    _views.reset();
}

View* BaseRenderer::requestView() { return _views.add(); }

void BaseRenderer::render(const View& view, const Scene* scene) {
    // Without a device or a scene, nothing is bound or cleared.
    if (_device == nullptr || scene == nullptr) {
        return;
    }
    _device->setFrameBuffer(view.frameBuffer);
    _device->setViewport(static_cast<int32_t>(view.rect.x), static_cast<int32_t>(view.rect.y),
                         static_cast<int32_t>(view.rect.w), static_cast<int32_t>(view.rect.h));
    // The clear colour stays transparent black unless the view's flags include kClearColor; the
    // flags themselves still go to clear.
    float color[4] = {0, 0, 0, 0};
    if ((view.clearFlags & View::kClearColor) != 0) {
        color[0] = view.color.r;
        color[1] = view.color.g;
        color[2] = view.color.b;
        color[3] = view.color.a;
    }
    _device->clear(view.clearFlags, color, view.depth, view.stencil);

    // Draw items are rebuilt on every render, so each view of a frame gets its own culled set.
    _drawItems.reset();
    for (Model* model : scene->getModels()) {
        // A model without effect or geometry has nothing to draw.
        if ((model->cullingMask & view.cullingMask) == 0 || model->getEffect() == nullptr ||
            model->getInputAssembler().getVertexBuffer() == nullptr) {
            continue;
        }
        model->extractDrawItem(*_drawItems.add());
    }

    // Stage infos are reset here as well as in reset, so only this view's stages reach the
    // callbacks.
    _stageInfos.reset();
    for (const std::string& stage : view.stages) {
        collectStage(*_stageInfos.add(), stage);
    }
    // Stages with no registered callback are collected but not drawn.
    for (size_t i = 0; i < _stageInfos.getLength(); ++i) {
        StageInfo& info = *_stageInfos.getData(i);
        auto callback = _stageCallbacks.find(info.stage);
        if (callback != _stageCallbacks.end()) {
            callback->second(view, info.items);
        }
    }
}

void BaseRenderer::collectStage(StageInfo& info, const std::string& stage) {
    info.stage = stage;
    // The pass lists of the previous use are kept for the items to come.
    for (StageItem& item : info.items) {
        _spareLists.push_back(std::move(item.passes));
    }
    info.items.clear();
    for (size_t i = 0; i < _drawItems.getLength(); ++i) {
        const DrawItem& drawItem = *_drawItems.getData(i);
        const RefVector<Pass>& passes = drawItem.effect->getPasses();
        // Each draw item yields at most one StageItem per stage, holding all its passes of that
        // stage. An effect with passes opaque, shadow, opaque gives one opaque item with two
        // passes.
        bool matched = false;
        for (Pass* pass : passes) {
            if (pass->getStage() != stage) {
                continue;
            }
            if (!matched) {
                matched = true;
                StageItem item;
                // A spare list is cleared after it is taken, because a list moved into the stack
                // still holds the passes of its previous use.
                if (!_spareLists.empty()) {
                    item.passes = std::move(_spareLists.back());
                    _spareLists.pop_back();
                    item.passes.clear();
                }
                item.model = drawItem.model;
                item.ia = drawItem.ia;
                item.effect = drawItem.effect;
                // order is the item's index as collected, kept before any sort the callback
                // applies.
                item.order = static_cast<uint32_t>(info.items.size());
                info.items.push_back(std::move(item));
            }
            info.items.back().passes.push_back(pass);
        }
    }
}

void BaseRenderer::draw(const StageItem& item) {
    const Model& model = *item.model;
    const InputAssembler& ia = *item.ia;
    // The world matrix and its inverse transpose are sent before the geometry checks, even for an
    // item that then draws nothing.
    _device->setUniformMat4(uniforms::kMatWorld, model.worldMatrix.m);
    _worldIT = model.worldMatrix;
    _worldIT.inverse();
    _worldIT.transpose();
    _device->setUniformMat4(uniforms::kMatWorldIT, _worldIT.m);

    const int32_t start = ia.getStart();
    // The primitive count is clamped to INT32_MAX so the conversion to int32_t stays non-negative.
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(ia.getPrimitiveCount(), INT32_MAX));
    if (ia.getVertexBuffer() == nullptr || start < 0) {
        return;
    }
    for (const Pass* pass : item.passes) {
        // Each pass starts from the renderer's defines hash and folds its own defines in. The
        // renderer's define map is appended after the pass's maps for the program library lookup.
        size_t definesHash = _definesHash;
        _defineMaps.clear();
        pass->extractDefines(definesHash, _defineMaps);
        _defineMaps.push_back(&_defines);
        Program* program = _programLib->getProgram(pass->getHashName(), definesHash, _defineMaps);
        // Never draw a pass with a program that is missing or did not link:
        // the device would draw with whatever GL used last.
        if (program == nullptr || !program->isLinked()) {
            reportMissingProgram(*pass);
            // Texture units are reset on a skipped pass too, so the next pass starts from unit
            // zero.
            _usedTextureUnits = 0;
            continue;
        }
        _device->setVertexBuffer(0, ia.getVertexBuffer(), 0);
        if (ia.getIndexBuffer() != nullptr) {
            _device->setIndexBuffer(ia.getIndexBuffer());
        }
        _device->setPrimitiveType(static_cast<uint16_t>(ia.getPrimitiveType()));
        _program = program;
        _device->setProgram(program);

        // The pass supplies the uniform parameters for this program; null entries are skipped.
        for (const Technique::Parameter* parameter : pass->getUniformProperties(*program)) {
            if (parameter != nullptr) {
                setProperty(*parameter);
            }
        }
        applyRenderState(*pass);
        _device->draw(static_cast<size_t>(start), count);
        // Units restart at zero after each pass, so the unit count applies to one draw call.
        _usedTextureUnits = 0;
    }
}

void BaseRenderer::reportMissingProgram(const Pass& pass) {
    // Once per program name: the pass is skipped every frame.
    if (_missingPrograms.insert(pass.getHashName()).second) {
        gfxLog("W/renderer: pass of program %s skipped: no linked program for it", pass.getProgramName().c_str());
    }
}

void BaseRenderer::applyRenderState(const Pass& pass) {
    int32_t state[Pass::STATE_COUNT];
    // getStates fills STATE_COUNT values, indexed by the Pass constants.
    pass.getStates(state);
    DeviceGraphics& device = *_device;
    // Cull mode is set for every pass. Blend, depth test, depth write and stencil calls are made
    // only when the pass's flag is nonzero.
    device.setCullMode(enum16(state[Pass::CULL_MODE]));
    if (state[Pass::BLEND] != 0) {
        device.enableBlend();
        device.setBlendFuncSeparate(enum16(state[Pass::BLEND_SRC]), enum16(state[Pass::BLEND_DST]),
                                    enum16(state[Pass::BLEND_SRC_ALPHA]), enum16(state[Pass::BLEND_DST_ALPHA]));
        device.setBlendEquationSeparate(enum16(state[Pass::BLEND_EQ]), enum16(state[Pass::BLEND_ALPHA_EQ]));
        device.setBlendColor(static_cast<uint32_t>(state[Pass::BLEND_COLOR]));
    }
    if (state[Pass::DEPTH_TEST] != 0) {
        device.enableDepthTest();
        device.setDepthFunc(enum16(state[Pass::DEPTH_FUNC]));
    }
    if (state[Pass::DEPTH_WRITE] != 0) {
        device.enableDepthWrite();
    }
    if (state[Pass::STENCIL_TEST] != 0) {
        device.enableStencilTest();
        // Stencil references go through unchanged; functions and ops are narrowed to 16 bits and
        // masks to 8.
        device.setStencilFuncFront(enum16(state[Pass::STENCIL_FUNC_FRONT]), state[Pass::STENCIL_REF_FRONT],
                                   mask8(state[Pass::STENCIL_MASK_FRONT]));
        device.setStencilOpFront(
            enum16(state[Pass::STENCIL_FAIL_OP_FRONT]), enum16(state[Pass::STENCIL_ZFAIL_OP_FRONT]),
            enum16(state[Pass::STENCIL_ZPASS_OP_FRONT]), mask8(state[Pass::STENCIL_WRITE_MASK_FRONT]));
        device.setStencilFuncBack(enum16(state[Pass::STENCIL_FUNC_BACK]), state[Pass::STENCIL_REF_BACK],
                                  mask8(state[Pass::STENCIL_MASK_BACK]));
        device.setStencilOpBack(enum16(state[Pass::STENCIL_FAIL_OP_BACK]), enum16(state[Pass::STENCIL_ZFAIL_OP_BACK]),
                                enum16(state[Pass::STENCIL_ZPASS_OP_BACK]),
                                mask8(state[Pass::STENCIL_WRITE_MASK_BACK]));
    }
}

void BaseRenderer::setProperty(const Technique::Parameter& parameter) {
    const Type type = parameter.getType();
    // An UNKNOWN type is logged and skipped before any value is read.
    if (type == Type::UNKNOWN) {
        gfxLog("W/renderer (209): Failed to set technique property, type unknown");
        return;
    }
    const void* value = parameter.getValue();
    const size_t hash = parameter.getHashName();
    if (Technique::Parameter::isTexture(type)) {
        Texture* single = nullptr;
        // A missing value falls back to the default texture only for TEXTURE_2D. Other texture
        // types, or a missing default texture, are logged and skipped.
        if (value == nullptr && type == Type::TEXTURE_2D) {
            single = _defaultTexture;
        }
        if (value == nullptr && single == nullptr) {
            gfxLog("W/renderer (225): Failed to set technique property %s, value not found\n",
                   parameter.getName().c_str());
            return;
        }
        setTextureProperty(parameter, single);
        return;
    }
    const uint32_t componentBytes = Technique::Parameter::elementBytes(type);
    size_t count = parameter.getCount();
    uint32_t bytes = parameter.getBytes();
    // A number parameter with no value gets the defaults, sent as one element of the type's size.
    if (value == nullptr && componentBytes != 0) {
        value = defaultNumbers(type);
        count = 1;
        bytes = componentBytes;
    }
    if (value == nullptr) {
        gfxLog("W/renderer (225): Failed to set technique property %s, value not found\n", parameter.getName().c_str());
        return;
    }
    // Dividing bytes by 4 counts 4-byte components, so a 64-byte parameter gives 16.
    const size_t elements = bytes / 4;
    if (Technique::Parameter::isIntegerType(type)) {
        _device->setUniformiv(hash, elements, static_cast<const int*>(value), count);
    } else {
        _device->setUniformfv(hash, elements, static_cast<const float*>(value), count);
    }
}

void BaseRenderer::setTextureProperty(const Technique::Parameter& parameter, Texture* single) {
    const size_t hash = parameter.getHashName();
    // A fallback texture takes precedence over anything the parameter holds.
    if (single != nullptr) {
        _device->setTexture(hash, single, allocTextureUnit());
        return;
    }
    if (parameter.getCount() == 0) {
        return;
    }
    if (parameter.getCount() == 1) {
        _device->setTexture(hash, parameter.getTexture(), allocTextureUnit());
        return;
    }
    // An array gets one consecutive unit per texture: with two units already used, three textures
    // take units 2, 3 and 4.
    parameter.getTextureArray(_textures);
    _units.clear();
    for (size_t i = 0; i < _textures.size(); ++i) {
        _units.push_back(allocTextureUnit());
    }
    _device->setTextureArray(hash, _textures, _units);
}

int BaseRenderer::allocTextureUnit() {
    // With no device the limit is zero, so every call logs.
    const int maxUnits = _device != nullptr ? _device->getMaxTextureUnits() : 0;
    // Past the limit the call still logs and returns the next index: with 16 units, the
    // seventeenth call returns 16.
    if (_usedTextureUnits >= maxUnits) {
        gfxLog("W/renderer (376): Trying to use %d texture uints while this GPU only supports %d\n", _usedTextureUnits,
               maxUnits);
    }
    return _usedTextureUnits++;
}

} // namespace renderer
} // namespace keel
