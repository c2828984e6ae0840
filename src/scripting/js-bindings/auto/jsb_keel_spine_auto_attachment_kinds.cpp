// The attachments a slot shows or a constraint follows: "MeshAttachment",
// "RegionAttachment", "PathAttachment" and "PointAttachment". Their copies
// belong to the script objects that receive them (a skin that takes one
// keeps it alive through its own reference); their colours are views that
// go with the attachment.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/PathAttachment.h"
#include "editor-support/spine/PointAttachment.h"
#include "editor-support/spine/RegionAttachment.h"

using spine::MeshAttachment;
using spine::PathAttachment;
using spine::PointAttachment;
using spine::RegionAttachment;

namespace {

// Wraps the object returned by copy() in jsb::OwnedCopy, typed as the base spine::Attachment. It
// is bound below with SE_BIND_METHOD_FN instead of SE_BIND_METHOD. That wrapper type is what sets
// a copy's result apart from plain getters such as getParentMesh, whose C++ return value goes
// through the generic binder as is.
jsb::OwnedCopy<spine::Attachment> copyMesh(MeshAttachment* self) { return {self->copy()}; }
// newLinkedMesh also yields a newly made attachment, so it takes the same OwnedCopy route as
// copy() rather than a direct binding. Binding it with SE_BIND_METHOD instead would return the new
// mesh through the generic binder like any getter.
jsb::OwnedCopy<spine::Attachment> linkedMesh(MeshAttachment* self) { return {self->newLinkedMesh()}; }
// copyRegion, copyPath and copyPoint repeat the shape of copyMesh for the other three classes.
// Each result is widened to spine::Attachment before it reaches the wrapper, so one
// OwnedCopy<spine::Attachment> type serves all four classes. The static type the binder sees
// therefore does not say which kind of attachment was copied.
jsb::OwnedCopy<spine::Attachment> copyRegion(RegionAttachment* self) { return {self->copy()}; }
// PathAttachment gets no colour helper in this file, so this copy is the only one of its methods
// that is not bound directly to a member.
jsb::OwnedCopy<spine::Attachment> copyPath(PathAttachment* self) { return {self->copy()}; }
// For PointAttachment, copy is likewise the only method routed through a helper; its position and
// rotation getters and setters are all bound directly.
jsb::OwnedCopy<spine::Attachment> copyPoint(PointAttachment* self) { return {self->copy()}; }

// getColor is the only getter bound through a helper. jsb::viewOf receives the member-function
// pointer &MeshAttachment::getColor as a template argument, so the accessor is fixed at compile
// time and the helper needs only self at run time. The return type is left to auto, so whatever
// viewOf yields is what the binder sees.
auto meshColor(MeshAttachment* self) { return jsb::viewOf<&MeshAttachment::getColor>(self); }
// Same view for RegionAttachment. Only the mesh and region kinds get a colour helper here; no
// getColor entry is registered for PathAttachment or PointAttachment in this file.
auto regionColor(RegionAttachment* self) { return jsb::viewOf<&RegionAttachment::getColor>(self); }

// Each SE_BIND_METHOD line defines a wrapper, named by its first argument, that calls the named
// member on the given class. Each SE_BIND_METHOD_FN line does the same for one of the free helpers
// above. All of them sit in this anonymous namespace, so code outside this file reaches them only
// through the registration tables below, which refer to them by these exact names.
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionOriginalHeight, MeshAttachment, setRegionOriginalHeight)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionOffsetY, MeshAttachment, setRegionOffsetY)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionOffsetX, MeshAttachment, setRegionOffsetX)
SE_BIND_METHOD_FN(js_keel_spine_MeshAttachment_copy, copyMesh)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionOriginalWidth, MeshAttachment, getRegionOriginalWidth)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getWidth, MeshAttachment, getWidth)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setParentMesh, MeshAttachment, setParentMesh)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setWidth, MeshAttachment, setWidth)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionRotate, MeshAttachment, setRegionRotate)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionDegrees, MeshAttachment, setRegionDegrees)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getUVs, MeshAttachment, getUVs)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionDegrees, MeshAttachment, getRegionDegrees)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionHeight, MeshAttachment, getRegionHeight)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionU2, MeshAttachment, getRegionU2)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getHeight, MeshAttachment, getHeight)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getPath, MeshAttachment, getPath)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionV2, MeshAttachment, setRegionV2)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionWidth, MeshAttachment, setRegionWidth)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionV, MeshAttachment, setRegionV)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setPath, MeshAttachment, setPath)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionU, MeshAttachment, setRegionU)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setHullLength, MeshAttachment, setHullLength)
SE_BIND_METHOD_FN(js_keel_spine_MeshAttachment_getColor, meshColor)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionOriginalHeight, MeshAttachment, getRegionOriginalHeight)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getEdges, MeshAttachment, getEdges)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionUVs, MeshAttachment, getRegionUVs)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionV2, MeshAttachment, getRegionV2)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionWidth, MeshAttachment, getRegionWidth)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setHeight, MeshAttachment, setHeight)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionOriginalWidth, MeshAttachment, setRegionOriginalWidth)
SE_BIND_METHOD_FN(js_keel_spine_MeshAttachment_newLinkedMesh, linkedMesh)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_updateUVs, MeshAttachment, updateUVs)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionU2, MeshAttachment, setRegionU2)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getHullLength, MeshAttachment, getHullLength)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_setRegionHeight, MeshAttachment, setRegionHeight)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getTriangles, MeshAttachment, getTriangles)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionOffsetY, MeshAttachment, getRegionOffsetY)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionOffsetX, MeshAttachment, getRegionOffsetX)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionV, MeshAttachment, getRegionV)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionRotate, MeshAttachment, getRegionRotate)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getParentMesh, MeshAttachment, getParentMesh)
SE_BIND_METHOD(js_keel_spine_MeshAttachment_getRegionU, MeshAttachment, getRegionU)

SE_BIND_METHOD(js_keel_spine_PathAttachment_isConstantSpeed, PathAttachment, isConstantSpeed)
SE_BIND_METHOD(js_keel_spine_PathAttachment_isClosed, PathAttachment, isClosed)
SE_BIND_METHOD(js_keel_spine_PathAttachment_setConstantSpeed, PathAttachment, setConstantSpeed)
SE_BIND_METHOD(js_keel_spine_PathAttachment_setClosed, PathAttachment, setClosed)
SE_BIND_METHOD(js_keel_spine_PathAttachment_getLengths, PathAttachment, getLengths)
SE_BIND_METHOD_FN(js_keel_spine_PathAttachment_copy, copyPath)

SE_BIND_METHOD(js_keel_spine_RegionAttachment_setRegionOriginalHeight, RegionAttachment, setRegionOriginalHeight)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setRegionOffsetY, RegionAttachment, setRegionOffsetY)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setRegionOffsetX, RegionAttachment, setRegionOffsetX)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getRegionOriginalWidth, RegionAttachment, getRegionOriginalWidth)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setUVs, RegionAttachment, setUVs)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getWidth, RegionAttachment, getWidth)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getY, RegionAttachment, getY)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getRotation, RegionAttachment, getRotation)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setWidth, RegionAttachment, setWidth)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setRegionWidth, RegionAttachment, setRegionWidth)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getUVs, RegionAttachment, getUVs)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getRegionHeight, RegionAttachment, getRegionHeight)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getScaleY, RegionAttachment, getScaleY)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getScaleX, RegionAttachment, getScaleX)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getHeight, RegionAttachment, getHeight)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getPath, RegionAttachment, getPath)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setRotation, RegionAttachment, setRotation)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setPath, RegionAttachment, setPath)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getRegionWidth, RegionAttachment, getRegionWidth)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setScaleY, RegionAttachment, setScaleY)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setScaleX, RegionAttachment, setScaleX)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setRegionOriginalWidth, RegionAttachment, setRegionOriginalWidth)
SE_BIND_METHOD_FN(js_keel_spine_RegionAttachment_getColor, regionColor)
SE_BIND_METHOD_FN(js_keel_spine_RegionAttachment_copy, copyRegion)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setX, RegionAttachment, setX)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setY, RegionAttachment, setY)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setHeight, RegionAttachment, setHeight)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getX, RegionAttachment, getX)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getOffset, RegionAttachment, getOffset)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_setRegionHeight, RegionAttachment, setRegionHeight)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_updateOffset, RegionAttachment, updateOffset)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getRegionOriginalHeight, RegionAttachment, getRegionOriginalHeight)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getRegionOffsetY, RegionAttachment, getRegionOffsetY)
SE_BIND_METHOD(js_keel_spine_RegionAttachment_getRegionOffsetX, RegionAttachment, getRegionOffsetX)

SE_BIND_METHOD(js_keel_spine_PointAttachment_getX, PointAttachment, getX)
SE_BIND_METHOD(js_keel_spine_PointAttachment_getY, PointAttachment, getY)
SE_BIND_METHOD(js_keel_spine_PointAttachment_getRotation, PointAttachment, getRotation)
SE_BIND_METHOD(js_keel_spine_PointAttachment_setRotation, PointAttachment, setRotation)
SE_BIND_METHOD_FN(js_keel_spine_PointAttachment_copy, copyPoint)
SE_BIND_METHOD(js_keel_spine_PointAttachment_setX, PointAttachment, setX)
SE_BIND_METHOD(js_keel_spine_PointAttachment_setY, PointAttachment, setY)

} // namespace

// Registers MeshAttachment with jsb_spine_VertexAttachment_proto as its parent, so its script
// objects also pick up whatever that prototype exposes. That variable's value is read when this
// function runs. If another registration fills it in, that one must run first, or this call sees
// the earlier value. The last two arguments are passed by address, which lets jsb_spine_register
// fill in the MeshAttachment class and prototype globals. Its bool result is returned unchanged.
bool js_register_keel_spine_MeshAttachment(se::Object* ns) {
    // Each entry maps a script-visible name to its wrapper through _SE; the string, not the C++
    // name, is what script code calls. A wrapper defined above but left out of this list cannot be
    // reached from script. Each setter reaches only its own member. Changing region U, V, size or
    // rotation here does not call updateUVs, which script code calls as its own entry. The same
    // holds for setParentMesh, which is bound directly with no extra step.
    return jsb_spine_register<MeshAttachment>(ns,
                                  {"MeshAttachment",
                                   jsb_spine_VertexAttachment_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setRegionOriginalHeight", _SE(js_keel_spine_MeshAttachment_setRegionOriginalHeight)},
         {"setRegionOffsetY", _SE(js_keel_spine_MeshAttachment_setRegionOffsetY)},
         {"setRegionOffsetX", _SE(js_keel_spine_MeshAttachment_setRegionOffsetX)},
         {"copy", _SE(js_keel_spine_MeshAttachment_copy)},
         {"getRegionOriginalWidth", _SE(js_keel_spine_MeshAttachment_getRegionOriginalWidth)},
         {"getWidth", _SE(js_keel_spine_MeshAttachment_getWidth)},
         {"setParentMesh", _SE(js_keel_spine_MeshAttachment_setParentMesh)},
         {"setWidth", _SE(js_keel_spine_MeshAttachment_setWidth)},
         {"setRegionRotate", _SE(js_keel_spine_MeshAttachment_setRegionRotate)},
         {"setRegionDegrees", _SE(js_keel_spine_MeshAttachment_setRegionDegrees)},
         {"getUVs", _SE(js_keel_spine_MeshAttachment_getUVs)},
         {"getRegionDegrees", _SE(js_keel_spine_MeshAttachment_getRegionDegrees)},
         {"getRegionHeight", _SE(js_keel_spine_MeshAttachment_getRegionHeight)},
         {"getRegionU2", _SE(js_keel_spine_MeshAttachment_getRegionU2)},
         {"getHeight", _SE(js_keel_spine_MeshAttachment_getHeight)},
         {"getPath", _SE(js_keel_spine_MeshAttachment_getPath)},
         {"setRegionV2", _SE(js_keel_spine_MeshAttachment_setRegionV2)},
         {"setRegionWidth", _SE(js_keel_spine_MeshAttachment_setRegionWidth)},
         {"setRegionV", _SE(js_keel_spine_MeshAttachment_setRegionV)},
         {"setPath", _SE(js_keel_spine_MeshAttachment_setPath)},
         {"setRegionU", _SE(js_keel_spine_MeshAttachment_setRegionU)},
         {"setHullLength", _SE(js_keel_spine_MeshAttachment_setHullLength)},
         {"getColor", _SE(js_keel_spine_MeshAttachment_getColor)},
         {"getRegionOriginalHeight", _SE(js_keel_spine_MeshAttachment_getRegionOriginalHeight)},
         {"getEdges", _SE(js_keel_spine_MeshAttachment_getEdges)},
         {"getRegionUVs", _SE(js_keel_spine_MeshAttachment_getRegionUVs)},
         {"getRegionV2", _SE(js_keel_spine_MeshAttachment_getRegionV2)},
         {"getRegionWidth", _SE(js_keel_spine_MeshAttachment_getRegionWidth)},
         {"setHeight", _SE(js_keel_spine_MeshAttachment_setHeight)},
         {"setRegionOriginalWidth", _SE(js_keel_spine_MeshAttachment_setRegionOriginalWidth)},
         {"newLinkedMesh", _SE(js_keel_spine_MeshAttachment_newLinkedMesh)},
         {"updateUVs", _SE(js_keel_spine_MeshAttachment_updateUVs)},
         {"setRegionU2", _SE(js_keel_spine_MeshAttachment_setRegionU2)},
         {"getHullLength", _SE(js_keel_spine_MeshAttachment_getHullLength)},
         {"setRegionHeight", _SE(js_keel_spine_MeshAttachment_setRegionHeight)},
         {"getTriangles", _SE(js_keel_spine_MeshAttachment_getTriangles)},
         {"getRegionOffsetY", _SE(js_keel_spine_MeshAttachment_getRegionOffsetY)},
         {"getRegionOffsetX", _SE(js_keel_spine_MeshAttachment_getRegionOffsetX)},
         {"getRegionV", _SE(js_keel_spine_MeshAttachment_getRegionV)},
         {"getRegionRotate", _SE(js_keel_spine_MeshAttachment_getRegionRotate)},
         {"getParentMesh", _SE(js_keel_spine_MeshAttachment_getParentMesh)},
         {"getRegionU", _SE(js_keel_spine_MeshAttachment_getRegionU)},
                                   }},
                                  &jsb_spine_MeshAttachment_class, &jsb_spine_MeshAttachment_proto);
}

// Registers PathAttachment under the same VertexAttachment parent as MeshAttachment, so the same
// ordering point about jsb_spine_VertexAttachment_proto applies. Its class and prototype go to the
// PathAttachment globals passed by address.
bool js_register_keel_spine_PathAttachment(se::Object* ns) {
    // Six entries: getters and setters for the closed and constant-speed flags, plus getLengths
    // and copy. copy is the only entry that goes through a helper.
    return jsb_spine_register<PathAttachment>(ns,
                                  {"PathAttachment",
                                   jsb_spine_VertexAttachment_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"isConstantSpeed", _SE(js_keel_spine_PathAttachment_isConstantSpeed)},
         {"isClosed", _SE(js_keel_spine_PathAttachment_isClosed)},
         {"setConstantSpeed", _SE(js_keel_spine_PathAttachment_setConstantSpeed)},
         {"setClosed", _SE(js_keel_spine_PathAttachment_setClosed)},
         {"getLengths", _SE(js_keel_spine_PathAttachment_getLengths)},
         {"copy", _SE(js_keel_spine_PathAttachment_copy)},
                                   }},
                                  &jsb_spine_PathAttachment_class, &jsb_spine_PathAttachment_proto);
}

// Registers RegionAttachment under jsb_spine_Attachment_proto rather than the VertexAttachment
// prototype, so what mesh and path objects reach through VertexAttachment is not on a region's
// chain. Names shared with MeshAttachment, such as getPath or setRegionWidth, are bound to
// separate wrappers for each class, because each SE_BIND_METHOD names its own class.
bool js_register_keel_spine_RegionAttachment(se::Object* ns) {
    // Setters such as setX, setScaleX, setRotation, setWidth and setHeight each reach only their
    // own C++ member. updateOffset is a separate entry, so whatever it computes happens only when
    // script code calls it. getOffset returns whatever the attachment holds at the moment it is
    // called.
    return jsb_spine_register<RegionAttachment>(ns,
                                  {"RegionAttachment",
                                   jsb_spine_Attachment_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setRegionOriginalHeight", _SE(js_keel_spine_RegionAttachment_setRegionOriginalHeight)},
         {"setRegionOffsetY", _SE(js_keel_spine_RegionAttachment_setRegionOffsetY)},
         {"setRegionOffsetX", _SE(js_keel_spine_RegionAttachment_setRegionOffsetX)},
         {"getRegionOriginalWidth", _SE(js_keel_spine_RegionAttachment_getRegionOriginalWidth)},
         {"setUVs", _SE(js_keel_spine_RegionAttachment_setUVs)},
         {"getWidth", _SE(js_keel_spine_RegionAttachment_getWidth)},
         {"getY", _SE(js_keel_spine_RegionAttachment_getY)},
         {"getRotation", _SE(js_keel_spine_RegionAttachment_getRotation)},
         {"setWidth", _SE(js_keel_spine_RegionAttachment_setWidth)},
         {"setRegionWidth", _SE(js_keel_spine_RegionAttachment_setRegionWidth)},
         {"getUVs", _SE(js_keel_spine_RegionAttachment_getUVs)},
         {"getRegionHeight", _SE(js_keel_spine_RegionAttachment_getRegionHeight)},
         {"getScaleY", _SE(js_keel_spine_RegionAttachment_getScaleY)},
         {"getScaleX", _SE(js_keel_spine_RegionAttachment_getScaleX)},
         {"getHeight", _SE(js_keel_spine_RegionAttachment_getHeight)},
         {"getPath", _SE(js_keel_spine_RegionAttachment_getPath)},
         {"setRotation", _SE(js_keel_spine_RegionAttachment_setRotation)},
         {"setPath", _SE(js_keel_spine_RegionAttachment_setPath)},
         {"getRegionWidth", _SE(js_keel_spine_RegionAttachment_getRegionWidth)},
         {"setScaleY", _SE(js_keel_spine_RegionAttachment_setScaleY)},
         {"setScaleX", _SE(js_keel_spine_RegionAttachment_setScaleX)},
         {"setRegionOriginalWidth", _SE(js_keel_spine_RegionAttachment_setRegionOriginalWidth)},
         {"getColor", _SE(js_keel_spine_RegionAttachment_getColor)},
         {"copy", _SE(js_keel_spine_RegionAttachment_copy)},
         {"setX", _SE(js_keel_spine_RegionAttachment_setX)},
         {"setY", _SE(js_keel_spine_RegionAttachment_setY)},
         {"setHeight", _SE(js_keel_spine_RegionAttachment_setHeight)},
         {"getX", _SE(js_keel_spine_RegionAttachment_getX)},
         {"getOffset", _SE(js_keel_spine_RegionAttachment_getOffset)},
         {"setRegionHeight", _SE(js_keel_spine_RegionAttachment_setRegionHeight)},
         {"updateOffset", _SE(js_keel_spine_RegionAttachment_updateOffset)},
         {"getRegionOriginalHeight", _SE(js_keel_spine_RegionAttachment_getRegionOriginalHeight)},
         {"getRegionOffsetY", _SE(js_keel_spine_RegionAttachment_getRegionOffsetY)},
         {"getRegionOffsetX", _SE(js_keel_spine_RegionAttachment_getRegionOffsetX)},
                                   }},
                                  &jsb_spine_RegionAttachment_class, &jsb_spine_RegionAttachment_proto);
}

// Registers PointAttachment, which, like RegionAttachment, takes jsb_spine_Attachment_proto as its
// parent and so does not sit under VertexAttachment. Its class and prototype are written to the
// PointAttachment globals passed by address, and the bool from jsb_spine_register is returned
// unchanged.
bool js_register_keel_spine_PointAttachment(se::Object* ns) {
    // Seven entries: getters and setters for X, Y and rotation, plus copy through copyPoint. No
    // colour entry is registered for this kind.
    return jsb_spine_register<PointAttachment>(ns,
                                  {"PointAttachment",
                                   jsb_spine_Attachment_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getX", _SE(js_keel_spine_PointAttachment_getX)},
         {"getY", _SE(js_keel_spine_PointAttachment_getY)},
         {"getRotation", _SE(js_keel_spine_PointAttachment_getRotation)},
         {"setRotation", _SE(js_keel_spine_PointAttachment_setRotation)},
         {"copy", _SE(js_keel_spine_PointAttachment_copy)},
         {"setX", _SE(js_keel_spine_PointAttachment_setX)},
         {"setY", _SE(js_keel_spine_PointAttachment_setY)},
                                   }},
                                  &jsb_spine_PointAttachment_class, &jsb_spine_PointAttachment_proto);
}
