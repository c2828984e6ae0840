#include "app/Settings.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace keel {

namespace {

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
    out->assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

bool parseDevice(const rapidjson::Value& device, Settings* settings, std::string* error) {
    std::string idiom;
    if (!readString(device, "idiom", &idiom) || !readString(device, "systemVersion", &settings->systemVersion)) {
        *error = "\"device\" members must be strings";
        return false;
    }
    if (!idiom.empty() && idiom != "phone" && idiom != "pad") {
        *error = "\"device.idiom\" must be \"phone\" or \"pad\"";
        return false;
    }
    settings->padIdiom = idiom == "pad";
    auto rotation = device.FindMember("rotation");
    if (rotation != device.MemberEnd()) {
        if (!rotation->value.IsInt() || rotation->value.GetInt() < 0 || rotation->value.GetInt() > 3) {
            *error = "\"device.rotation\" must be 0, 1, 2 or 3";
            return false;
        }
        settings->rotation = rotation->value.GetInt();
    }
    return true;
}

} // namespace

bool Settings::load(const std::string& path, Settings* settings, std::string* error) {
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
            if (!parseDevice(device->value, settings, error)) {
                *error = "settings file " + path + ": " + *error;
                return false;
            }
        }
    }
    if (const char* key = getenv("KEEL_XXTEA_KEY")) {
        settings->xxteaKey = key;
    }
    if (const char* token = getenv("KEEL_ATTRIBUTION_TOKEN")) {
        settings->attributionToken = token;
    }
    return true;
}

} // namespace keel
