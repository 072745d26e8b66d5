// A frame built from tracked changes is the frame built whole. The chain
// below does what the program's frame does to its surfaces (stars written
// under a lock of the whole work surface, the work surface copied to the back
// buffer, lines of text drawn over it, the chain flipped), and the ways a
// frame can differ from that; every frame the back buffer's pixels must be
// what plain copies make, and the window's picture what a painter that keeps
// nothing from before draws.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/sdl/present/frame_painter.h"
#include "platform/sdl/present/pixel_layout.h"

namespace sparkvale::sdl {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr RECT kWhole{0, 0, kWidth, kHeight};

// 32-bit window pixels in program memory, kept from frame to frame.
struct Window {
  Window(int width, int height) : pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x123456) {
    OutputKindOf(SDL_PIXELFORMAT_RGB888, output.kind, output.layout);
    output.pixels = pixels.data();
    output.pitch = width * 4;
    output.width = width;
    output.height = height;
  }
  std::vector<std::uint32_t> pixels;
  OutputPixels output;
};

using Pixels = std::vector<std::uint16_t>;

// The surfaces, and beside each the pixels plain copies give.
struct Chain {
  PixelBuffer work{kWidth, kHeight};
  PixelBuffer front{kWidth, kHeight};
  PixelBuffer back{kWidth, kHeight};
  Pixels plainWork = Pixels(kWidth * kHeight, 0);
  Pixels plainFront = Pixels(kWidth * kHeight, 0);
  Pixels plainBack = Pixels(kWidth * kHeight, 0);
  std::minstd_rand random{18};
  int frame = 0;

  // Four stars of 13 pixels, one pixel at a time under a lock of the whole
  // surface, with their centres in rows [top, bottom).
  void Stars(int top = 4, int bottom = kHeight - 4) {
    work.Lock(kWhole);
    for (int star = 0; star < 4; ++star) {
      const int x = 2 + static_cast<int>(random() % (kWidth - 4));
      const int y = top + static_cast<int>(random() % static_cast<unsigned>(bottom - top));
      const auto colour = static_cast<std::uint16_t>(random());
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          if (std::abs(dx) + std::abs(dy) > 2) continue;
          work.WriteLocked(x + dx, y + dy, colour);
          plainWork[static_cast<std::size_t>((y + dy) * kWidth + x + dx)] = colour;
        }
      }
    }
    work.Unlock(kWhole);
  }
  void Copy(PixelBuffer& to, Pixels& plainTo, Long x, Long y, const PixelBuffer& from, const Pixels& plainFrom,
            const RECT& area) {
    to.CopyFrom(x, y, from, area);
    const Pixels source = plainFrom;  // a copy within one surface reads what was there
    for (Long row = area.Top; row < area.Bottom; ++row) {
      for (Long column = area.Left; column < area.Right; ++column) {
        plainTo[static_cast<std::size_t>((y + row - area.Top) * kWidth + x + column - area.Left)] =
            source[static_cast<std::size_t>(row * kWidth + column)];
      }
    }
  }
  void WorkToBack(const RECT& area = kWhole, Long x = 0, Long y = 0) {
    Copy(back, plainBack, x, y, work, plainWork, area);
  }
  // A line of text: a box of rows whose figure changes every fifth frame.
  void Text(int top, int rows = 16) {
    auto box = back.MutableRows(top, top + rows);
    for (int y = 0; y < rows; ++y) {
      for (int x = 10; x < 400; ++x) {
        const auto value = static_cast<std::uint16_t>((x * 7 + y + frame / 5) % 3 == 0 ? 0xFFFF : 0x0000);
        box[static_cast<std::size_t>(y * kWidth + x)] = value;
        plainBack[static_cast<std::size_t>((top + y) * kWidth + x)] = value;
      }
    }
  }
  void Flip() {
    front.SwapPixels(back);
    plainFront.swap(plainBack);
    ++frame;
  }
  // The program's frame.
  void Frame() {
    Stars();
    WorkToBack();
    Text(10);
    Text(30);
    Flip();
  }
  // New surfaces, black, as a recovery makes them.
  void Remake() { *this = Chain{}; }
};

// The picture of `plain` drawn whole into a window that held something else.
std::vector<std::uint32_t> DrawnWhole(const Pixels& plain, int width, int height) {
  PixelBuffer frame(kWidth, kHeight);
  auto pixels = frame.MutablePixels();
  std::copy(plain.begin(), plain.end(), pixels.begin());
  Window window(width, height);
  FramePainter painter;
  painter.Paint(frame, window.output);
  return window.pixels;
}

TEST(TrackedChanges, GiveTheFrameAndThePictureThatCopyingAndDrawingEverythingGives) {
  struct Case {
    const char* what;
    std::function<void(Chain&, FramePainter&, std::unique_ptr<Window>&, int frame)> step;
  };
  const Case cases[] = {
      {"stars", [](Chain& chain, FramePainter&, std::unique_ptr<Window>&, int) { chain.Frame(); }},
      {"text over stars",
       [](Chain& chain, FramePainter&, std::unique_ptr<Window>&, int) {
         chain.Stars(8, 48);
         chain.WorkToBack();
         chain.Text(10);
         chain.Text(30);
         chain.Flip();
       }},
      {"a recovery: new black surfaces, the window drawn whole",
       [](Chain& chain, FramePainter& painter, std::unique_ptr<Window>&, int frame) {
         if (frame == 12) {
           chain.Remake();
           painter.PaintWholeNext();
         }
         chain.Frame();
       }},
      {"a new window size, then the whole window asked for",
       [](Chain& chain, FramePainter& painter, std::unique_ptr<Window>& window, int frame) {
         if (frame == 8) window = std::make_unique<Window>(1280, 1024);
         if (frame == 16) painter.PaintWholeNext();
         chain.Frame();
       }},
      {"partial copies: part of rows, rows moved down, a copy within the back buffer",
       [](Chain& chain, FramePainter&, std::unique_ptr<Window>&, int frame) {
         chain.Stars();
         chain.WorkToBack();
         if (frame % 3 == 0) chain.WorkToBack(RECT{100, 50, 300, 200}, 20, 30);
         if (frame % 3 == 1) chain.WorkToBack(RECT{0, 0, kWidth, 100}, 0, 5);
         if (frame % 3 == 2)
           chain.Copy(chain.back, chain.plainBack, 0, 40, chain.back, chain.plainBack, RECT{0, 30, kWidth, 130});
         chain.Text(10);
         chain.Flip();
       }},
      {"nothing changes: the same frame again",
       [](Chain& chain, FramePainter&, std::unique_ptr<Window>&, int frame) {
         if (frame < 4) {
           chain.Frame();
           return;
         }
         chain.WorkToBack();
         chain.Flip();
       }},
  };
  for (const Case& test : cases) {
    Chain chain;
    FramePainter painter;
    auto window = std::make_unique<Window>(kWidth * 2, kHeight * 2);
    for (int frame = 0; frame < 24; ++frame) {
      test.step(chain, painter, window, frame);
      ASSERT_TRUE(std::equal(chain.front.Pixels().begin(), chain.front.Pixels().end(), chain.plainFront.begin()))
          << test.what << ", frame " << frame << ": the surface";
      painter.Paint(chain.front, window->output);
      ASSERT_TRUE(window->pixels == DrawnWhole(chain.plainFront, window->output.width, window->output.height))
          << test.what << ", frame " << frame << ": the picture";
    }
  }
}

}  // namespace
}  // namespace sparkvale::sdl
