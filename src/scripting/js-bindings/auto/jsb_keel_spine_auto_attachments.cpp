// The attachments: "Attachment" and "VertexAttachment" with their region,
// point, mesh, path, bounding-box and clipping kinds.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/BoundingBoxAttachment.h"
#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/PathAttachment.h"
#include "editor-support/spine/PointAttachment.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/VertexAttachment.h"

// Declares script classes for four spine attachment kinds with one JSB_SPINE_RUNTIME_CLASS line
// each; the second argument names the prototype each kind builds on. Mesh and path attachments
// take the vertex-attachment prototype, while point and region attachments take the base
// attachment prototype.
JSB_SPINE_RUNTIME_CLASS(MeshAttachment, jsb_spine_VertexAttachment_proto)
JSB_SPINE_RUNTIME_CLASS(PointAttachment, jsb_spine_Attachment_proto)
JSB_SPINE_RUNTIME_CLASS(PathAttachment, jsb_spine_VertexAttachment_proto)
JSB_SPINE_RUNTIME_CLASS(RegionAttachment, jsb_spine_Attachment_proto)
