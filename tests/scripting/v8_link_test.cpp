// Proves the unpacked V8 links and runs with the flags the engine starts with.
#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

void setFlag(const char* flag) {
    v8::V8::SetFlagsFromString(flag, strlen(flag));
}

TEST(V8Link, RunsScriptWithEngineFlags) {
    ASSERT_EQ(V8_MAJOR_VERSION, 10);
    std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    // Flags go in before V8::Initialize below, since V8 reads them when it starts; this pair
    // mirrors the engine's own start-up.
    setFlag(" --expose-gc-as=__jsb_gc__");
    setFlag(" --jitless");
    ASSERT_TRUE(v8::V8::Initialize());

    // The isolate only borrows this allocator, so it must outlive the isolate; Dispose below runs
    // before the unique_ptr frees it.
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* isolate = v8::Isolate::New(params);
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handleScope(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);

        // The gc hook exists under its engine name, and the script result comes back.
        const char* source = "typeof __jsb_gc__ + ':' + [1, 2, 3].map(x => x * 14).reduce((a, b) => a + b)";
        v8::Local<v8::String> code = v8::String::NewFromUtf8(isolate, source).ToLocalChecked();
        v8::Local<v8::Script> script = v8::Script::Compile(context, code).ToLocalChecked();
        v8::Local<v8::Value> result = script->Run(context).ToLocalChecked();
        v8::String::Utf8Value text(isolate, result);
        // The map gives 14, 28 and 42, which sum to 84, and typeof reports "function" only if the
        // gc flag took effect.
        EXPECT_EQ(std::string(*text), "function:84");
    }
    // Teardown runs in reverse of start-up, after the block has closed every scope on the isolate.
    isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
}

} // namespace
