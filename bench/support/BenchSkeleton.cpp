/*
 * Builds the in-memory data for the skeleton benchmarks: a one-region atlas text and a Spine JSON
 * skeleton generated in code. The skeleton has 50 bones and 30 slots, each slot with one
 * attachment: regions on even slots and weighted meshes on odd slots, all using the atlas region
 * "img". It has two one-second animations, "a" and "b", that key rotate and translate on every
 * bone.
 */
#include "support/BenchSkeleton.h"

namespace keelbench {

const char kBenchAtlas[] = "\npage.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                           "img\n  rotate: false\n  xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n";

std::string benchSkeleton() {
    std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "b0"})";
    for (int i = 1; i < 50; ++i) {
        // The bones form five chains of ten under b0: b1, b11, b21, b31 and b41 take b0 as parent,
        // and every other bone takes its predecessor.
        int parent = (i - 1) % 10 == 0 ? 0 : i - 1;
        json += ",{\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(parent) +
                "\", \"x\": 10, \"rotation\": " + std::to_string(i * 7 % 40) + ", \"length\": 10}";
    }
    json += "], \"slots\": [";
    for (int s = 0; s < 30; ++s) {
        // 1 + s + s/5 skips one bone per five slots: s=4 gives b5, s=5 gives b7, and s=29 gives
        // b35.
        int bone = 1 + s + s / 5;
        json += std::string(s ? "," : "") + "{\"name\": \"s" + std::to_string(s) + "\", \"bone\": \"b" +
                std::to_string(bone) + "\", \"attachment\": \"a" + std::to_string(s) + "\"}";
    }
    json += R"(], "skins": [{"name": "default", "attachments": {)";
    for (int s = 0; s < 30; ++s) {
        int bone = 1 + s + s / 5;
        json += std::string(s ? "," : "") + "\"s" + std::to_string(s) + "\": {\"a" + std::to_string(s) + "\": ";
        if (s % 2 == 0) {
            // The closing braces end both the attachment and its slot entry, as the mesh string
            // does below.
            json += R"({"path": "img", "width": 20, "height": 10, "rotation": 5}})";
            continue;
        }
        std::string uvs, vertices, triangles;
        for (int v = 0; v < 16; ++v) {
            int gx = v % 4, gy = v / 4;
            uvs += std::string(v ? "," : "") + std::to_string(gx / 3.0) + "," + std::to_string(gy / 3.0);
            // Each vertex of the 4x4 grid is weighted to two bones: the slot's bone at 0.6 and its
            // predecessor at 0.4, offset 10 in x. Bone names match their array positions, so these
            // numbers index the bones array.
            vertices += std::string(v ? "," : "") + "2," + std::to_string(bone) + "," + std::to_string(gx * 3) + "," +
                        std::to_string(gy * 3) + ",0.6," + std::to_string(bone - 1) + "," + std::to_string(gx * 3 + 10) +
                        "," + std::to_string(gy * 3) + ",0.4";
        }
        for (int gy = 0; gy < 3; ++gy)
            for (int gx = 0; gx < 3; ++gx) {
                // Two triangles per grid cell: cell (1,2) has i=9, giving 9,10,14 and 9,14,13.
                int i = gy * 4 + gx;
                triangles += std::string(triangles.empty() ? "" : ",") + std::to_string(i) + "," + std::to_string(i + 1) +
                             "," + std::to_string(i + 5) + "," + std::to_string(i) + "," + std::to_string(i + 5) + "," +
                             std::to_string(i + 4);
            }
        json += "{\"type\": \"mesh\", \"path\": \"img\", \"uvs\": [" + uvs + "], \"triangles\": [" + triangles +
                "], \"vertices\": [" + vertices + "], \"hull\": 12}}";
    }
    json += "}}], \"animations\": {";
    for (int a = 0; a < 2; ++a) {
        json += std::string(a ? "," : "") + "\"" + (a ? "b" : "a") + "\": {\"bones\": {";
        for (int i = 0; i < 50; ++i) {
            // Angles run from -3 to 3 steps of 9 degrees in "a" and 12 degrees in "b"; bone 0 in
            // "b" gets -36.
            std::string angle = std::to_string((i % 7 - 3) * (a ? 12 : 9));
            json += std::string(i ? "," : "") + "\"b" + std::to_string(i) + "\": {\"rotate\": [" +
                    R"({"curve": 0.25, "c3": 0.75}, {"time": 0.5, "angle": )" + angle +
                    R"(, "curve": 0.25, "c3": 0.75}, {"time": 1}], "translate": [{}, {"time": 0.5, "x": 2, "y": )" +
                    std::to_string(a + 1) + R"(}, {"time": 1}]})";
        }
        json += "}, \"slots\": {";
        // Every third slot, ten in all, keys its colour over the second.
        for (int s = 0; s < 30; s += 3)
            json += std::string(s ? "," : "") + "\"s" + std::to_string(s) +
                    R"(": {"color": [{"color": "ffffffff"}, {"time": 1, "color": "ffffff80"}]})";
        json += "}}";
    }
    json += "}}";
    return json;
}

} // namespace keelbench
