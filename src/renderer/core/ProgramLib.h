#pragma once

// Turns shader templates into linked programs: for a template and the
// defines in force it builds the source once (define lines, numeric define
// names replaced, "#pragma for" loops unrolled), compiles and links it, and
// keeps the program under a 64-bit key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Value.h"
#include "renderer/core/Pass.h"

namespace keel {
namespace renderer {

class DeviceGraphics;
class Program;

class ProgramLib {
public:
    struct Template {
        uint32_t id = 0;
        std::string name;
        std::string vert;
        std::string frag;
        // One map per define the template understands.
        ValueVector defines;
    };
    using DefineMaps = std::vector<const Pass::DefineMap*>;

    // Largest source an unrolled loop may grow to.
    static constexpr size_t kMaxUnrolledBytes = 4u << 20;

    ProgramLib(DeviceGraphics* device, const std::vector<Template>& templates);
    ~ProgramLib();
    ProgramLib(const ProgramLib&) = delete;
    ProgramLib& operator=(const ProgramLib&) = delete;

    // False (with a warning) when a template of that name exists; the first stays.
    bool define(const std::string& name, const std::string& vert, const std::string& frag, ValueVector defines);
    // The program of a template and the defines in force (`defineMaps`, the
    // last map winning a name), or null when no template has the name hash.
    Program* getProgram(size_t nameHash, size_t definesHash, const DefineMaps& defineMaps);

    bool hasTemplate(size_t nameHash) const { return _templates.find(nameHash) != _templates.end(); }
    size_t getCachedProgramCount() const { return _cache.size(); }

    static uint64_t programKey(size_t nameHash, size_t definesHash);
    // "#define NAME VALUE" lines, the later maps first, each name once, and a
    // closing empty line.
    static std::string buildDefinesText(const DefineMaps& defineMaps);
    // Replaces each integer define's name, where it stands as a whole
    // identifier, by its number.
    static std::string replaceDefineNames(const std::string& source, const DefineMaps& defineMaps);
    // Unrolls "#pragma for v in range(a, b) ... #pragma endFor" blocks.
    static std::string unrollLoops(const std::string& source);
    // What getProgram compiles for one shader stage.
    static std::string buildSource(const std::string& source, const DefineMaps& defineMaps);

private:
    static inline uint32_t _nextTemplateId = 0;

    DeviceGraphics* _device = nullptr;
    std::unordered_map<size_t, Template> _templates;
    std::unordered_map<uint64_t, Program*> _cache;
    Program* _current = nullptr;
};

} // namespace renderer
} // namespace keel
