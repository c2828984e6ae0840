#define JSB_SOURCE_FILE JSB_KEEL_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_auto_sax_parser.hpp"

#include <string>

#include "platform/SAXParser.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

se::Object* jsb_keel_SAXParser_proto = nullptr;
se::Class* jsb_keel_SAXParser_class = nullptr;

namespace {

// init takes the encoding's C string, which the one-line binder does not
// hold for the call: the text is kept here while init reads it.
bool js_engine_SAXParser_init(se::State& s) {
    const jsb::BindingSite site{"js_engine_SAXParser_init", JSB_SOURCE_FILE, __LINE__};
    auto* parser = static_cast<keel::SAXParser*>(s.nativeThisObject());
    if (parser == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    if (s.args().size() != 1) {
        jsb::detail::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    std::string encoding;
    seval_to_std_string(s.args()[0], &encoding);
    s.rval().setBoolean(parser->init(encoding.c_str()));
    return true;
}
SE_BIND_FUNC_AT(js_engine_SAXParser_init, JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_engine_SAXParser(se::Object* obj) {
    se::Class* cls = se::Class::create("PlistParser", obj, nullptr, nullptr);
    jsb_keel_SAXParser_proto = nullptr;
    jsb_keel_SAXParser_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class; nothing extends it
    }
    cls->defineFunction("init", _SE(js_engine_SAXParser_init));
    jsb_install_class<keel::SAXParser>(cls, &jsb_keel_SAXParser_class, &jsb_keel_SAXParser_proto);
    return true;
}
