// Authoring rules a component type declares beside its class, which the registry reads
// where the type registers: each names its member by member pointer, so a wrong name
// does not compile, and the registry words every fault of a kind the same way. Declared
// by a function found by argument lookup, after the class and its description:
//
//   constexpr auto AuthoringRules(const MyDoor*) {
//     using namespace hm::rules;
//     return Declare(Set{&MyDoor::sfx}, EntriesSet{&MyDoor::locks},
//                    AtLeast(&MyDoor::Open, 0, 1, "door {} does not exist (numbers start at 1)"),
//                    IndexInto{&MyDoor::Lock, 0, &MyDoor::locks, "lock {} is beyond locks ({})"});
//   }
//
// The faults come in the order of the rules. A check the rules cannot say stays the
// type's own `CheckAuthoring`, run where `OwnCheck{}` stands among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>

namespace hm::rules {

// A reference (or asset) that must be set: "NAME is not set".
template <class Member>
struct Set {
  Member member;
};
template <class Member>
Set(Member) -> Set<Member>;

// A list whose every entry must be set: "NAME entry I is not set".
template <class Member>
struct EntriesSet {
  Member member;
};
template <class Member>
EntriesSet(Member) -> EntriesSet<Member>;

// A list that must not be empty: "NAME is empty", or "NAME is empty: WHY".
template <class Member>
struct NotEmpty {
  Member member;
  std::string_view why = {};
};
// Spelt out for compilers that deduce no aggregate's arguments (the fuzz build's).
template <class Member>
NotEmpty(Member) -> NotEmpty<Member>;
template <class Member>
NotEmpty(Member, std::string_view) -> NotEmpty<Member>;

// An int argument of a wired call to an operation, which must lie in [min, max]:
// `message` is the fault, its "{}" the value found.
template <class Operation>
struct Argument {
  Operation operation;
  std::size_t index;
  std::int64_t min, max;
  std::string_view message;
};

template <class Operation>
constexpr Argument<Operation> AtLeast(Operation operation, std::size_t index, std::int64_t min,
                                      std::string_view message) {
  return {operation, index, min, std::numeric_limits<std::int64_t>::max(), message};
}

template <class Operation>
constexpr Argument<Operation> Within(Operation operation, std::size_t index, std::int64_t min, std::int64_t max,
                                     std::string_view message) {
  return {operation, index, min, max, message};
}

// An int argument of a wired call that indexes a list of the component: it must lie
// within the list. `message` is the fault: its first "{}" the value, its second the
// list's length.
template <class Operation, class Member>
struct IndexInto {
  Operation operation;
  std::size_t index;
  Member list;
  std::string_view message;
};
template <class Operation, class Member>
IndexInto(Operation, std::size_t, Member, std::string_view) -> IndexInto<Operation, Member>;

// An int argument of a wired call judged by the type's own `check(value, faults)` const
// member, for a bound no field of the component holds (the build list, another object's
// list): the operation is still named by member pointer.
template <class Operation, class Check>
struct ArgumentCheckedBy {
  Operation operation;
  std::size_t index;
  Check check;
};
template <class Operation, class Check>
ArgumentCheckedBy(Operation, std::size_t, Check) -> ArgumentCheckedBy<Operation, Check>;

// Where the type's own CheckAuthoring runs among the rules.
struct OwnCheck {};

template <class... Rule>
constexpr std::tuple<Rule...> Declare(Rule... rules) {
  return {rules...};
}

}  // namespace hm::rules
