#include "kits/remote/RemoteConfig.h"

namespace hm {

ServiceTask::ServiceTask(TaskCompletion& completion) : state_(std::make_shared<detail::TaskState>()) {
  completion.state_ = state_;
}

void TaskCompletion::Complete(Status outcome) {
  if (!state_ || state_->done) return;
  state_->done = true;
  state_->outcome = std::move(outcome);
  state_->Wake();  // a sequence that has ended meanwhile is not woken
  state_.reset();
}

}  // namespace hm
