// The canvas in the window, and its textures: the current picture uploaded
// into one, and drawn letterboxed, prescaled for a smooth last step where it
// can be.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <span>

#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"
#include "platform/display/window/window_backend.h"
#include "platform/display/window/x11_canvas.h"

namespace pc {
namespace {

// The extent of all the screens together; none when SDL knows of none.
display::Size Screens() {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0 || r.w <= 0 || r.h <= 0) continue;
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  if (right <= left || bottom <= top) return {};
  return {right - left, bottom - top};
}

}  // namespace

// The canvas where the picture's letterbox is in the window, no larger than
// the screens, however large another client made the window.
void WindowBackend::PlaceCanvas() {
  if (!canvas_ || lost_ || destroyed_) return;
  Size area;
  SDL_GetWindowSize(window_, &area.w, &area.h);
  window::PlaceCanvas(canvas_, display::Canvas(area, display::ScreenShape(aspect_), display::CanvasBound(Screens())));
  redraw_ = true;
}

SDL_Texture* WindowBackend::MakeTexture(SDL_TextureAccess access, Size size, SDL_ScaleMode mode) {
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, size.w, size.h);
  if (t) SDL_SetTextureScaleMode(t, mode);
  return t;
}

// The current picture into its texture.
void WindowBackend::Upload() {
  if (current_.graphics) {
    if (current_.palette != palette_) {
      palette_ = current_.palette;
      colours_ = display::ToArgb(palette_);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(graphics_texture_, nullptr, &pixels, &pitch) != 0) return;
    if (pitch > 0) {
      const auto row_bytes = static_cast<std::size_t>(pitch);
      display::DrawGraphics(current_.pixels, colours_,
                            {static_cast<std::byte*>(pixels), row_bytes * static_cast<std::size_t>(kScreenHeight)},
                            row_bytes);
    }
    SDL_UnlockTexture(graphics_texture_);
  } else {
    const display::Cursor cursor{current_.text.row, current_.text.column, cursor_on_};
    display::DrawText(current_.text, display::TextCellWidth(aspect_), cursor, text_pixels_);
    SDL_UpdateTexture(text_texture_, nullptr, text_pixels_.data(), text_size_.w * static_cast<int>(sizeof(Argb)));
  }
}

void WindowBackend::Draw() {
  Size area;
  SDL_GetRendererOutputSize(renderer_, &area.w, &area.h);
  const Rect out = display::Letterbox(area, display::ScreenShape(aspect_));
  SDL_Texture* source = current_.graphics ? graphics_texture_ : text_texture_;
  const Size source_size = current_.graphics ? Size{kScreenWidth, kScreenHeight} : text_size_;

  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (out.width > 0 && out.height > 0) {
    const SDL_Rect dst{out.left, out.top, out.width, out.height};
    SDL_Texture* scaled = Prescaled(source, source_size, {out.width, out.height});
    SDL_RenderCopy(renderer_, scaled ? scaled : source, nullptr, &dst);
    if (notice_shown_) DrawNotice(*notice_shown_, out);
  }
  SDL_RenderPresent(renderer_);
}

// Over the picture on its way to the screen only: at its top left, in
// whole pixels of the font about as large as the text screen's.
void WindowBackend::DrawNotice(const std::string& text, const Rect& out) {
  const display::NoticePicture notice = display::DrawNotice(text);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, notice.width, notice.height);
  if (!texture) return;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_UpdateTexture(texture, nullptr, notice.pixels.data(), notice.width * static_cast<int>(sizeof(Argb)));
  const int scale = std::max(1, out.height / 400);
  const SDL_Rect dst{out.left + 4 * scale, out.top + 4 * scale, notice.width * scale, notice.height * scale};
  SDL_RenderCopy(renderer_, texture, nullptr, &dst);
  SDL_DestroyTexture(texture);
}

// The source repeated a whole number of times each way, for the smoothed
// last step; null when no prescaling is needed or possible.
SDL_Texture* WindowBackend::Prescaled(SDL_Texture* source, Size source_size, Size target) {
  const Size factor = display::Prescale(source_size, target);
  const Size size{source_size.w * factor.w, source_size.h * factor.h};
  const bool exact = size == target;
  if (!prescale_supported_ || (exact && factor == Size{1, 1})) return nullptr;
  if (!prescaled_ || prescaled_size_ != size) {
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ = MakeTexture(SDL_TEXTUREACCESS_TARGET, size, SDL_ScaleModeLinear);
    prescaled_size_ = size;
    if (!prescaled_) return nullptr;
  }
  SDL_SetRenderTarget(renderer_, prescaled_);
  SDL_RenderCopy(renderer_, source, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  // A prescale that already has the target's size is shown as it is.
  SDL_SetTextureScaleMode(prescaled_, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return prescaled_;
}

}  // namespace pc
