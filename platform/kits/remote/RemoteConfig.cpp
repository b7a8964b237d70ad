#include "kits/remote/RemoteConfig.h"

namespace hm {

ServiceTask::ServiceTask(TaskCompletion& completion) : state_(std::make_shared<detail::TaskState>()) {
  completion.state_ = state_;
}

void TaskCompletion::Complete(std::string error) {
  if (!state_ || state_->done) return;
  state_->done = true;
  state_->error = std::move(error);
  state_->Wake();  // a sequence that has ended meanwhile is not woken
  state_.reset();
}

}  // namespace hm
