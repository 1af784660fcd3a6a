#include "core/render/TTexture.h"

namespace VO50 {

const std::shared_ptr<TTexture>& TNullTexture::Get() {
    // Lives until the end of the program, like every reference to it.
    static const std::shared_ptr<TTexture>* instance = new std::shared_ptr<TTexture>(new TNullTexture());
    return *instance;
}

}  // namespace VO50
