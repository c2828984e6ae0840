#pragma once

// Draws one view of a scene: binds the view's target, viewport and clear
// values, sorts the passes of the visible models into the view's stages by
// stage name, and hands each stage's items to the callback the concrete
// renderer registered. Its draw() sends one item's passes to the device.
// Per-frame records come from pools: a frame allocates nothing once they
// have grown.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Ref.h"
#include "math/Mat4.h"
#include "renderer/core/Pass.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/core/RecyclePool.h"
#include "renderer/core/Technique.h"

namespace keel {
namespace renderer {

class DeviceGraphics;
class EffectBase;
class InputAssembler;
class Model;
class Program;
class Scene;
class Texture;
class Texture2D;
class View;

struct DrawItem {
    Model* model = nullptr;
    InputAssembler* ia = nullptr;
    EffectBase* effect = nullptr;
};

class BaseRenderer : public Ref {
public:
    struct StageItem {
        Model* model = nullptr;
        InputAssembler* ia = nullptr;
        EffectBase* effect = nullptr;
        // The effect's passes of this stage, in the effect's order.
        std::vector<Pass*> passes;
        int32_t sortKey = -1;
        // Position in the stage as collected: orders items a sort finds equal.
        uint32_t order = 0;
    };
    struct StageInfo {
        std::vector<StageItem> items;
        std::string stage;
    };
    using StageCallback = std::function<void(const View&, std::vector<StageItem>&)>;

    BaseRenderer();
    ~BaseRenderer() override;

    bool init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& templates);
    bool init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& templates, Texture2D* defaultTexture);

    // A stage name keeps the first callback registered for it.
    void registerStage(const std::string& name, const StageCallback& callback);
    ProgramLib* getProgramLib() const { return _programLib; }
    DeviceGraphics* getDevice() const { return _device; }

    // Starts a frame: views and stage infos are handed out again.
    void reset();
    View* requestView();
    void render(const View& view, const Scene* scene);
    void draw(const StageItem& item);
    // Sends one technique parameter to the device.
    void setProperty(const Technique::Parameter& parameter);
    int allocTextureUnit();

    const Pass::DefineMap& getDefines() const { return _defines; }
    size_t getDefinesHash() const { return _definesHash; }
    const std::string& getDefinesKey() const { return _definesKey; }
    size_t getDrawItemCapacity() const { return _drawItems.getCapacity(); }

protected:
    // Views taken since the last reset, in order.
    RecyclePool<View>& views() { return _views; }

    int _usedTextureUnits = 0;
    DeviceGraphics* _device = nullptr;
    ProgramLib* _programLib = nullptr;
    Program* _program = nullptr;
    Texture2D* _defaultTexture = nullptr;
    Pass::DefineMap _defines;
    size_t _definesHash = 0;
    std::string _definesKey;

private:
    void collectStage(StageInfo& info, const std::string& stage);
    void applyRenderState(const Pass& pass);
    void reportMissingProgram(const Pass& pass);
    void setTextureProperty(const Technique::Parameter& parameter, Texture* single);

    std::unordered_map<std::string, StageCallback> _stageCallbacks;
    RecyclePool<DrawItem> _drawItems;
    RecyclePool<StageInfo> _stageInfos;
    RecyclePool<View> _views;
    Mat4 _worldIT;
    // Scratch lists kept from draw to draw.
    ProgramLib::DefineMaps _defineMaps;
    std::vector<std::vector<Pass*>> _spareLists;
    std::vector<Texture*> _textures;
    std::vector<int> _units;
    std::unordered_set<size_t> _missingPrograms;
};

} // namespace renderer
} // namespace keel
