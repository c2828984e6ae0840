/*
 * Loads Settings from an optional JSON file and then from two environment variables.
 * Settings::load reads and parses the file and takes the top-level strings. It hands "device" to
 * parseDevice, which passes the rest on to parseDeviceValues and its helpers, and "services" to
 * parseServiceSettings. Each helper writes only the members that are present, so absent members
 * keep the values already in Settings. Each returns false with the first reason it meets, and
 * members parsed before a failure stay written.
 */
#include "app/Settings.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/SettingsServices.h"
#include "platform/linux/KLTextInput.h"

namespace keel {

namespace {

// The whole file is read as bytes; false only when it cannot be opened.
bool readFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    *text = content.str();
    return true;
}

// Copies a string member when present; false when present with another type.
bool readString(const rapidjson::Value& object, const char* name, std::string* out) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd()) {
        return true;
    }
    if (!member->value.IsString()) {
        return false;
    }
    // Copies by length, so a string holding a NUL is kept whole.
    out->assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// A finite number member; false (with the reason) when present otherwise.
bool readNumber(const rapidjson::Value& object, const char* name, float* out, bool* present, std::string* error) {
    auto member = object.FindMember(name);
    *present = member != object.MemberEnd();
    if (!*present) {
        return true;
    }
    // IsNumber holds for integers too and GetDouble reads them, so 2 and 2.0 both pass. An absent
    // member leaves *out as it was, with *present false.
    if (!member->value.IsNumber() || !std::isfinite(member->value.GetDouble())) {
        *error = std::string("\"") + name + "\" must be a number";
        return false;
    }
    *out = static_cast<float>(member->value.GetDouble());
    return true;
}

// [x, y, z] of finite numbers.
bool readVector(const rapidjson::Value& object, const char* name, Vec3* out, std::string* error) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd()) {
        return true;
    }
    const rapidjson::Value& value = member->value;
    // All three entries are checked before anything is written, so a bad vector leaves *out
    // unchanged; [1, 2] and [1, "2", 3] fail alike.
    if (!value.IsArray() || value.Size() != 3 || !value[0].IsNumber() || !value[1].IsNumber() ||
        !value[2].IsNumber() || !std::isfinite(value[0].GetDouble()) || !std::isfinite(value[1].GetDouble()) ||
        !std::isfinite(value[2].GetDouble())) {
        *error = std::string("\"device.motion.") + name + "\" must be an array of three numbers";
        return false;
    }
    *out = Vec3(static_cast<float>(value[0].GetDouble()), static_cast<float>(value[1].GetDouble()),
                static_cast<float>(value[2].GetDouble()));
    return true;
}

bool parseSafeArea(const rapidjson::Value& safeArea, Vec4* insets, std::string* error) {
    if (!safeArea.IsObject()) {
        *error = "\"device.safeArea\" must be an object";
        return false;
    }
    // x top, y left, z bottom, w right.
    float* edges[] = {&insets->x, &insets->y, &insets->z, &insets->w};
    const char* names[] = {"top", "left", "bottom", "right"};
    for (int i = 0; i < 4; ++i) {
        bool present = false;
        // An absent edge keeps its earlier value, which is still checked against 0. The reason
        // from readNumber is replaced by one message for the whole object; for example, {"top":
        // -1} fails.
        if (!readNumber(safeArea, names[i], edges[i], &present, error) || *edges[i] < 0.0f) {
            *error = "\"device.safeArea\" insets must be numbers of 0 or more";
            return false;
        }
    }
    return true;
}

bool parseMotion(const rapidjson::Value& motion, DeviceSettings* device, std::string* error) {
    if (!motion.IsObject()) {
        *error = "\"device.motion\" must be an object";
        return false;
    }
    auto available = motion.FindMember("deviceMotion");
    if (available != motion.MemberEnd()) {
        if (!available->value.IsBool()) {
            *error = "\"device.motion.deviceMotion\" must be true or false";
            return false;
        }
        device->deviceMotionAvailable = available->value.GetBool();
    }
    // Stops at the first bad vector; those before it are already written into device.
    return readVector(motion, "userAcceleration", &device->userAcceleration, error) &&
           readVector(motion, "gravity", &device->gravity, error) &&
           readVector(motion, "rotationRate", &device->rotationRate, error) &&
           readVector(motion, "acceleration", &device->acceleration, error);
}

bool parseKeyboardScript(const rapidjson::Value& steps, std::vector<std::string>* script, std::string* error) {
    if (!steps.IsArray()) {
        *error = "\"device.keyboardScript\" must be an array of steps";
        return false;
    }
    for (const rapidjson::Value& step : steps.GetArray()) {
        // Each step must be a string KLTextInput accepts. Steps are appended to the script already
        // in values, and those before a bad one stay appended.
        if (!step.IsString() || !KLTextInput::isKeyboardStep(std::string(step.GetString(), step.GetStringLength()))) {
            // The step itself is not repeated: it may hold typed text.
            *error = "\"device.keyboardScript\" steps are type:TEXT, compose:TEXT, commit, confirm, return, tap "
                     "or dismiss";
            return false;
        }
        script->emplace_back(step.GetString(), step.GetStringLength());
    }
    return true;
}

// Model, safe area, battery, network, motion and the test keyboard.
bool parseDeviceValues(const rapidjson::Value& device, DeviceSettings* values, std::string* error) {
    if (!readString(device, "model", &values->model)) {
        *error = "\"device.model\" must be a string";
        return false;
    }
    auto safeArea = device.FindMember("safeArea");
    if (safeArea != device.MemberEnd() && !parseSafeArea(safeArea->value, &values->safeArea, error)) {
        return false;
    }
    float battery = 0.0f;
    bool hasBattery = false;
    // Exactly -1 is let through; 0.5 and 1 pass, while 1.2 and -0.5 fail. A non-number also fails,
    // with this message rather than readNumber's.
    if (!readNumber(device, "batteryLevel", &battery, &hasBattery, error) ||
        (hasBattery && battery != -1.0f && (battery < 0.0f || battery > 1.0f))) {
        *error = "\"device.batteryLevel\" must be a number from 0 to 1, or -1 for no battery";
        return false;
    }
    if (hasBattery) {
        values->batteryLevel = battery;
    }
    std::string network;
    // An empty string counts like an absent member, so "" leaves networkType unchanged.
    if (!readString(device, "networkType", &network) ||
        (!network.empty() && network != "none" && network != "wifi" && network != "cellular")) {
        *error = "\"device.networkType\" must be \"none\", \"wifi\" or \"cellular\"";
        return false;
    }
    if (!network.empty()) {
        // "none" maps to 0, "wifi" to 1 and "cellular" to 2; the check above leaves no other word.
        values->networkType = network == "none" ? 0 : network == "wifi" ? 1 : 2;
    }
    auto motion = device.FindMember("motion");
    if (motion != device.MemberEnd() && !parseMotion(motion->value, values, error)) {
        return false;
    }
    auto script = device.FindMember("keyboardScript");
    return script == device.MemberEnd() || parseKeyboardScript(script->value, &values->keyboardScript, error);
}

bool parseDevice(const rapidjson::Value& device, Settings* settings, std::string* error) {
    std::string idiom;
    // Both strings are read before idiom is checked, so systemVersion is written even when idiom
    // then proves invalid.
    if (!readString(device, "idiom", &idiom) || !readString(device, "systemVersion", &settings->systemVersion)) {
        *error = "\"device\" members must be strings";
        return false;
    }
    if (!idiom.empty() && idiom != "phone" && idiom != "pad") {
        *error = "\"device.idiom\" must be \"phone\" or \"pad\"";
        return false;
    }
    // Assigned even when "idiom" is absent, so a device object without it resets padIdiom to
    // false.
    settings->padIdiom = idiom == "pad";
    auto rotation = device.FindMember("rotation");
    if (rotation != device.MemberEnd()) {
        // IsInt rejects 1.0 and numbers outside int range, so only the whole values 0 through 3
        // pass.
        if (!rotation->value.IsInt() || rotation->value.GetInt() < 0 || rotation->value.GetInt() > 3) {
            *error = "\"device.rotation\" must be 0, 1, 2 or 3";
            return false;
        }
        settings->rotation = rotation->value.GetInt();
    }
    return parseDeviceValues(device, &settings->device, error);
}

} // namespace

bool Settings::load(const std::string& path, Settings* settings, std::string* error) {
    // An empty path skips the file and leaves only the environment to apply.
    if (!path.empty()) {
        std::string text;
        if (!readFile(path, &text)) {
            *error = "cannot read settings file " + path;
            return false;
        }
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError() || !document.IsObject()) {
            *error = "settings file " + path + " is not a JSON object";
            return false;
        }
        if (!readString(document, "xxteaKey", &settings->xxteaKey) ||
            !readString(document, "attributionToken", &settings->attributionToken)) {
            *error = "settings file " + path + ": keys and tokens must be strings";
            return false;
        }
        auto device = document.FindMember("device");
        if (device != document.MemberEnd()) {
            if (!device->value.IsObject()) {
                *error = "settings file " + path + ": \"device\" must be an object";
                return false;
            }
            // The helper's reason is prefixed with the file path, giving for example: settings
            // file s.json: "device.rotation" must be 0, 1, 2 or 3.
            if (!parseDevice(device->value, settings, error)) {
                *error = "settings file " + path + ": " + *error;
                return false;
            }
        }
        auto services = document.FindMember("services");
        if (services != document.MemberEnd() && !parseServiceSettings(services->value, &settings->services, error)) {
            *error = "settings file " + path + ": " + *error;
            return false;
        }
    }
    // Applied after the file, so the environment wins, and a variable set to an empty string still
    // replaces the key. Reached only when the file loaded, since every failure above returns
    // first.
    if (const char* key = getenv("KEEL_XXTEA_KEY")) {
        settings->xxteaKey = key;
    }
    if (const char* token = getenv("KEEL_ATTRIBUTION_TOKEN")) {
        settings->attributionToken = token;
    }
    return true;
}

} // namespace keel
