// Surfaces of the real backend; see surface.h.
#include "platform/sdl/surface.h"

#include "platform/errors.h"
#include "platform/runtime.h"
#include "platform/sdl/pixel_format.h"

namespace sparkvale::sdl {

// The generation is read through the member state_, not the parameter, which has already been
// moved from; this relies on state_ being declared before createdAt_.
SdlSurface::SdlSurface(std::shared_ptr<DisplayState> state, Role role, Long width, Long height)
    : state_(std::move(state)),
      role_(role),
      pixels_(width, height),
      createdAt_(state_->fullScreen.CurrentGeneration()) {
  // Until the setters are called, text is black on white, and opaque because TextStyle starts with
  // transparent false.
  style_.fore = ToolkitColour(0);
  style_.back = ToolkitColour(ComposeColour(255, 255, 255));
}

std::shared_ptr<SdlSurface> SdlSurface::MakeFlipChain(const std::shared_ptr<DisplayState>& state, Long width,
                                                      Long height) {
  auto primary = std::make_shared<SdlSurface>(state, Role::Primary, width, height);
  // Ownership runs one way: the primary holds the back buffer, which has no link back and a null
  // backBuffer_ of its own.
  primary->backBuffer_ = std::make_shared<SdlSurface>(state, Role::BackBuffer, width, height);
  return primary;
}

std::uint16_t SdlSurface::ToolkitColour(Long colour) { return ToolkitColourTo565(colour); }

bool SdlSurface::IsLost() const { return state_->fullScreen.IsLost(createdAt_); }

void SdlSurface::RefuseIfUnusable(const char* operation) const {
  // Closed is tested before lost, so a surface that is both reports the device failure, not
  // kSurfaceLost.
  if (state_->closed) RaiseDisplayFailure(operation, result::kDeviceFailure, "the display has been closed");
  if (IsLost()) RaiseDisplayFailure(operation, result::kSurfaceLost);
}

std::shared_ptr<DirectDrawSurface7> SdlSurface::GetAttachedSurface(const DDSCAPS2& caps) {
  rules::CheckAttachedSurfaceCaps(caps, backBuffer_ != nullptr);
  return backBuffer_;
}

void SdlSurface::GetSurfaceDesc(DDSURFACEDESC2& desc) {
  desc = rules::DescribeSurface(role_, pixels_.Width(), pixels_.Height());
}

void SdlSurface::GetPixelFormat(DDPIXELFORMAT& format) {
  format.lRBitMask = kRedMask565;
  format.lGBitMask = kGreenMask565;
  format.lBBitMask = kBlueMask565;
}

void SdlSurface::SetFont(const IFont& font) {
  if (state_->closed) RaiseDisplayFailure("SetFont", result::kDeviceFailure, "the display has been closed");
  // The pointer refers to a font held by the shared state, which state_ keeps alive as long as
  // this surface.
  font_ = &state_->fonts.Open(font.Name(), font.Size(), "SetFont");
}

void SdlSurface::Lock(const RECT& area, DDSURFACEDESC2& desc, Long /*flags*/, Long /*event*/) {
  RefuseIfUnusable("Lock");
  pixels_.Lock(area);
  // Filled in only after the lock succeeds, so a refused Lock leaves desc untouched.
  GetSurfaceDesc(desc);
}

// Allowed on a lost surface, so that a lock taken before the loss can end.
void SdlSurface::Unlock(const RECT& area) { pixels_.Unlock(area); }

Long SdlSurface::BltFast(Long x, Long y, DirectDrawSurface7& source, const RECT& sourceArea, Long /*flags*/) {
  auto* from = dynamic_cast<SdlSurface*>(&source);
  // A foreign surface type gives a null `from`, and the && stops before reading it. The lines
  // below dereference `from`, so they depend on this check not returning for a bad source.
  rules::CheckCopySource(from != nullptr && from->state_ == state_);
  RefuseIfUnusable("BltFast");
  from->RefuseIfUnusable("BltFast");
  pixels_.CopyFrom(x, y, from->pixels_, sourceArea);
  return DD_OK;
}

void SdlSurface::DrawText(Long x, Long y, const std::string& text, Boolean useCurrentPosition) {
  RefuseIfUnusable("DrawText");
  rules::CheckDrawText(pixels_.IsLocked(), useCurrentPosition);
  // Opened at the first draw without a SetFont and then kept, so later draws skip this; a later
  // SetFont replaces it.
  if (font_ == nullptr) {
    const StdFont standard;
    font_ = &state_->fonts.Open(standard.Name(), standard.Size(), "DrawText");
  }
  state_->text.Draw(pixels_, x, y, text, *font_, style_, "DrawText");
}

void SdlSurface::Flip(DirectDrawSurface7* /*replacement*/, Long /*flags*/) {
  // Must come first: a back buffer's own backBuffer_ is null, and the checks below dereference it.
  if (role_ != Role::Primary) RaiseDisplayFailure("Flip", result::kInvalidArgument, "only the primary surface flips");
  RefuseIfUnusable("Flip");
  backBuffer_->RefuseIfUnusable("Flip");
  if (pixels_.IsLocked() || backBuffer_->pixels_.IsLocked()) RaiseDisplayFailure("Flip", result::kAlreadyLocked);
  // The surface objects keep their roles and only the pixels change places, so a pointer from
  // GetAttachedSurface stays valid. The swap precedes Present, so it stands even if presenting
  // fails.
  pixels_.SwapPixels(backBuffer_->pixels_);
  state_->presenter.Present(pixels_, "Flip");
}

}  // namespace sparkvale::sdl
