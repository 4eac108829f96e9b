// A test module whose Initialise refuses to start.
#include "../common/engine_core.h"

namespace kv::eng {

namespace {

class RefusingRenderer : public Renderer {
 public:
  const char* name() const override { return "refusing"; }
  bool AllowInitialise() const override { return false; }
  void Draw(const Screen&, EngineServices*) override {}
};

}  // namespace

Renderer* CreateRenderer() { return new RefusingRenderer; }

}  // namespace kv::eng
