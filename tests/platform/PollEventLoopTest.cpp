/*
 * Runs the shared EventLoopBehaviour typed test suite against PollEventLoop, which
 * PollLoopFactory::Create builds.
 */
#include "platform/PollEventLoop.h"

#include "platform/EventLoopBehaviour.h"

namespace kaminex::testing {

struct PollLoopFactory {
  static std::unique_ptr<EventLoop> Create() { return std::make_unique<PollEventLoop>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Poll, EventLoopBehaviour, ::testing::Types<PollLoopFactory>);

}  // namespace kaminex::testing
