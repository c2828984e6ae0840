#pragma once

#include <cstdint>

namespace spine {

// The modes scripts can set have a fixed underlying type: any 32-bit value
// they store is a value of the enumeration.

// How a bone takes its parent's transform.
enum TransformMode : uint32_t {
    TransformMode_Normal = 0,
    TransformMode_OnlyTranslation,
    TransformMode_NoRotationOrReflection,
    TransformMode_NoScale,
    TransformMode_NoScaleOrReflection
};

enum BlendMode : uint32_t { BlendMode_Normal = 0, BlendMode_Additive, BlendMode_Multiply, BlendMode_Screen };

enum PositionMode : uint32_t { PositionMode_Fixed = 0, PositionMode_Percent };

enum SpacingMode : uint32_t { SpacingMode_Length = 0, SpacingMode_Fixed, SpacingMode_Percent };

enum RotateMode : uint32_t { RotateMode_Tangent = 0, RotateMode_Chain, RotateMode_ChainScale };

// How a timeline combines its value with the pose: from the setup pose,
// first application of a track, replacing, or adding.
enum MixBlend : uint32_t { MixBlend_Setup = 0, MixBlend_First, MixBlend_Replace, MixBlend_Add };

// Whether a timeline is applied to mix in or to mix out.
enum MixDirection { MixDirection_In = 0, MixDirection_Out };

enum AttachmentType {
    AttachmentType_Region = 0,
    AttachmentType_Boundingbox,
    AttachmentType_Mesh,
    AttachmentType_Linkedmesh,
    AttachmentType_Path,
    AttachmentType_Point,
    AttachmentType_Clipping
};

// The first 24 bits of a timeline's property id name the property kind.
enum TimelineType {
    TimelineType_Rotate = 0,
    TimelineType_Translate,
    TimelineType_Scale,
    TimelineType_Shear,
    TimelineType_Attachment,
    TimelineType_Color,
    TimelineType_Deform,
    TimelineType_Event,
    TimelineType_DrawOrder,
    TimelineType_IkConstraint,
    TimelineType_TransformConstraint,
    TimelineType_PathConstraintPosition,
    TimelineType_PathConstraintSpacing,
    TimelineType_PathConstraintMix,
    TimelineType_TwoColor
};

} // namespace spine
