/*
 * Provides the defaulted constructor and destructor of the abstract texture loader.
 */
#include "editor-support/spine/TextureLoader.h"

namespace spine {

TextureLoader::TextureLoader() = default;
TextureLoader::~TextureLoader() = default;

} // namespace spine
