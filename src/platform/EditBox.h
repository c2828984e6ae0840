#pragma once

// The text-input box: a one-line field or a multi-line text view at the
// bottom of the GL view. What the user types is reported to the scripts
// through jsb.onTextInput(event, text): "input" on every change, "confirm"
// when the confirm button is tapped, "complete" when the box closes.

#include <cstdint>
#include <string>

namespace keel {

class EditBox {
public:
    struct ShowInfo {
        std::string defaultValue;
        // Also the confirm button's title.
        std::string confirmType;
        std::string inputType;
        // In UTF-16 units; negative: no limit.
        int32_t maxLength = 0;
        // Not used: the box places itself.
        int32_t originX = 0;
        int32_t originY = 0;
        int32_t width = 0;
        int32_t height = 0;
        // The confirm button leaves the box open.
        bool confirmHold = false;
        bool multiple = false;
    };

    // Opens the box, or applies the options again to the open box.
    static void show(const ShowInfo& info);
    // Closes the box without reporting.
    static void hide();
    // Reports the text as "complete", then closes the box.
    static void complete();
};

} // namespace keel
