#pragma once

#include "editor-support/spine/Updatable.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class BoneData;
class Skeleton;

// A bone of a live skeleton: its local transform (what animations set), the
// applied transform last used to compute the world transform, and the world
// transform [a b; c d] at (worldX, worldY).
class Bone : public Updatable {
    SPINE_RTTI

public:
    // Y pointing down flips every skeleton's vertical scale. Process-wide.
    static void setYDown(bool yDown);
    static bool isYDown();

    Bone(BoneData& data, Skeleton& skeleton, Bone* parent = nullptr);
    ~Bone() override;

    // Same as updateWorldTransform().
    void update() override;
    void updateWorldTransform();
    // Computes the world transform from these local values and stores them
    // as the applied transform.
    void updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                              float shearY);
    void setToSetupPose();

    // Recomputes the applied transform from the world transform, for
    // constraints that work in local space after others changed the world.
    void updateAppliedTransform();

    void worldToLocal(float worldX, float worldY, float& outLocalX, float& outLocalY);
    void localToWorld(float localX, float localY, float& outWorldX, float& outWorldY);
    float worldToLocalRotation(float worldRotation);
    float localToWorldRotation(float localRotation);
    // Rotates the world transform; the applied transform becomes stale.
    void rotateWorld(float degrees);
    void rotateWorldRadians(float radians);

    float getWorldToLocalRotationX();
    float getWorldToLocalRotationY();
    float getWorldRotationX();
    float getWorldRotationY();
    float getWorldScaleX();
    float getWorldScaleY();

    BoneData& getData() { return _data; }
    Skeleton& getSkeleton() { return _skeleton; }
    Bone* getParent() { return _parent; }
    Vector<Bone*>& getChildren() { return _children; }

    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() const { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getShearX() const { return _shearX; }
    void setShearX(float v) { _shearX = v; }
    float getShearY() const { return _shearY; }
    void setShearY(float v) { _shearY = v; }

    float getAX() const { return _ax; }
    void setAX(float v) { _ax = v; }
    float getAY() const { return _ay; }
    void setAY(float v) { _ay = v; }
    float getAppliedRotation() const { return _arotation; }
    void setAppliedRotation(float v) { _arotation = v; }
    float getAScaleX() const { return _ascaleX; }
    void setAScaleX(float v) { _ascaleX = v; }
    float getAScaleY() const { return _ascaleY; }
    void setAScaleY(float v) { _ascaleY = v; }
    float getAShearX() const { return _ashearX; }
    void setAShearX(float v) { _ashearX = v; }
    float getAShearY() const { return _ashearY; }
    void setAShearY(float v) { _ashearY = v; }
    bool isAppliedValid() const { return _appliedValid; }
    void setAppliedValid(bool v) { _appliedValid = v; }

    float getA() const { return _a; }
    void setA(float v) { _a = v; }
    float getB() const { return _b; }
    void setB(float v) { _b = v; }
    float getC() const { return _c; }
    void setC(float v) { _c = v; }
    float getD() const { return _d; }
    void setD(float v) { _d = v; }
    float getWorldX() const { return _worldX; }
    void setWorldX(float v) { _worldX = v; }
    float getWorldY() const { return _worldY; }
    void setWorldY(float v) { _worldY = v; }

    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    friend class Skeleton;

    // Applied values = local values (a bone a constraint reads before its
    // own update this frame).
    void resetApplied();
    // Stores the applied transform and marks it valid.
    void setApplied(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY);

    static bool yDown;

    BoneData& _data;
    Skeleton& _skeleton;
    Bone* _parent;
    Vector<Bone*> _children;
    float _x = 0, _y = 0, _rotation = 0, _scaleX = 1, _scaleY = 1, _shearX = 0, _shearY = 0;
    float _ax = 0, _ay = 0, _arotation = 0, _ascaleX = 1, _ascaleY = 1, _ashearX = 0, _ashearY = 0;
    bool _appliedValid = false;
    float _a = 1, _b = 0, _c = 0, _d = 1, _worldX = 0, _worldY = 0;
    bool _sorted = false;
    bool _active = false;
    bool _cached = false;  // in the skeleton's update order
};

} // namespace spine
