/*
 * Runs the shared EventLoopBehaviour typed tests on ui::QtEventLoop, each test taking a fresh loop
 * from QtLoopFactory::Create.
 */
#include "ui/QtEventLoop.h"

#include "platform/EventLoopBehaviour.h"

namespace kaminex::testing {

struct QtLoopFactory {
  static std::unique_ptr<EventLoop> Create() { return std::make_unique<ui::QtEventLoop>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, EventLoopBehaviour, ::testing::Types<QtLoopFactory>);

}  // namespace kaminex::testing
