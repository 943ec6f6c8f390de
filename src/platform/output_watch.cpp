/*
 * Follows PulseAudio's default sink on a threaded mainloop and publishes what it learns through
 * atomics, which the query methods read without the lock. A server or sink event leads from look
 * through on_server to on_sink and into saw, which compares a text description with the last one
 * and calls on_change if they differ. A failed connection enters saw with an empty description,
 * and a timer then connects afresh. Without PulseAudio support the class is a stub.
 */
#include "platform/output_watch.h"

#if defined(AUDIMARK_HAVE_PULSE)

#include <pulse/pulseaudio.h>

#include <string_view>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace audimark {

// The sink that PulseAudio's module-always-sink makes up when the last real
// output goes: anything played there is heard by nobody.
constexpr std::string_view MADE_UP_SINK = "auto_null";

// Everything below runs on the mainloop's thread, except construction and
// destruction, which hold its lock or run after it has stopped.
struct OutputWatch::Impl {
  std::function<void()> on_change;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* retry = nullptr;
  std::string seen;        // "name rate channels format" of the default; empty: none
  bool looked = false;     // the first look is no change
  // Writer: the mainloop's thread. Readers: any thread.
  std::atomic<bool> has_default{true};
  std::atomic<bool> dummy{false};
  std::atomic<std::uint64_t> sink_latency_usec{0};
  std::atomic<bool> answering{false};      // connected and subscribed
  std::atomic<bool> ever_answered{false};
  std::atomic<bool> first_word{false};     // looked once, or found no server

  void connect() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    context = pa_context_new(api, "Audimark output watch");
    if (context == nullptr) return no_server();
    pa_context_set_state_callback(context, &Impl::on_state, this);
    // Without autospawn libpulse starts no server of its own, so an absent one is noticed and
    // retried.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) no_server();
  }

  void no_server() {
    answering = false;
    saw("");
    retry_later();
  }

  // No server (stopped, or not yet started): try again in a second. The
  // failed context is let go here, outside its own callbacks.
  void retry_later() {
    // One timer at a time: failures reported while it is pending add no second one.
    if (retry != nullptr) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), PA_USEC_PER_SEC);
    retry = api->time_new(api, &when, &Impl::on_retry, this);
  }

  static void on_retry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
    auto* impl = static_cast<Impl*>(self);
    api->time_free(event);
    // Cleared before connect, which may fail at once and could otherwise not arm the next retry.
    impl->retry = nullptr;
    if (impl->context != nullptr) {
      // Disconnecting changes the context's state; with the callback still set, that would run
      // no_server and arm another timer.
      pa_context_set_state_callback(impl->context, nullptr, nullptr);
      pa_context_disconnect(impl->context);
      pa_context_unref(impl->context);
      impl->context = nullptr;
    }
    impl->connect();
  }

  static void on_state(pa_context* context, void* self) {
    auto* impl = static_cast<Impl*>(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY: {
        pa_context_set_subscribe_callback(context, &Impl::on_event, impl);
        // NULL: the context is going away, and its state callback says so next.
        pa_operation* op = pa_context_subscribe(
            context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
            nullptr, nullptr);
        if (op == nullptr) break;
        pa_operation_unref(op);
        // Looking after the subscription request means a change in between still brings an event
        // and a fresh look.
        impl->look();
        break;
      }
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        impl->no_server();
        break;
      default: break;
    }
  }

  // The event's kind is ignored: each one starts a full look, and saw drops those that changed
  // nothing, such as a volume step.
  static void on_event(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
    static_cast<Impl*>(self)->look();
  }

  void look() {
    pa_operation* op = pa_context_get_server_info(context, &Impl::on_server, this);
    if (op != nullptr) pa_operation_unref(op);
  }

  static void on_server(pa_context* context, const pa_server_info* info, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->answering = true;
    impl->ever_answered = true;
    if (info == nullptr || info->default_sink_name == nullptr) return impl->saw("");
    pa_operation* op = pa_context_get_sink_info_by_name(context, info->default_sink_name, &Impl::on_sink, impl);
    if (op == nullptr) return impl->saw("");
    pa_operation_unref(op);
  }

  static void on_sink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (eol < 0) return impl->saw("");  // named but gone already
    // The list ends with a call that carries no sink; it must not count as a lost output.
    if (info == nullptr) return;
    impl->sink_latency_usec = info->latency;
    // A sink named hdmi could give "hdmi 48000 2 s16le"; a switch to 44100 Hz alters the text and
    // counts as a change, while latency is left out.
    impl->saw(std::string(info->name) + ' ' + std::to_string(info->sample_spec.rate) + ' ' +
                  std::to_string(info->sample_spec.channels) + ' ' + pa_sample_format_to_string(info->sample_spec.format),
              std::string_view(info->name) == MADE_UP_SINK);
  }

  // The atomics are set before on_change, so whoever it wakes reads the new state, and first_word
  // comes last, so a waiter finds the rest filled in. Repeated empty descriptions while the server
  // stays down notify nobody.
  void saw(const std::string& now, bool made_up = false) {
    if (now.empty()) sink_latency_usec = 0;
    has_default = !now.empty();
    dummy = made_up;
    if (looked && now != seen) on_change();
    seen = now;
    looked = true;
    first_word = true;
  }
};

OutputWatch::OutputWatch(std::function<void()> on_change) : impl_(std::make_unique<Impl>()) {
  impl_->on_change = std::move(on_change);
  impl_->loop = pa_threaded_mainloop_new();
  if (impl_->loop == nullptr) return;
  // Held across connect and start, so the new thread runs no callback until set-up is done.
  pa_threaded_mainloop_lock(impl_->loop);
  impl_->connect();
  const bool started = pa_threaded_mainloop_start(impl_->loop) == 0;
  pa_threaded_mainloop_unlock(impl_->loop);
  if (!started) {
    if (impl_->context != nullptr) pa_context_unref(impl_->context);
    pa_threaded_mainloop_free(impl_->loop);
    // A null loop makes the destructor and wait_for_first_word return at once.
    impl_->loop = nullptr;
  }
}

OutputWatch::~OutputWatch() {
  if (impl_->loop == nullptr) return;
  // Stopping joins the thread, so the lock must not be held here; afterwards no callback can run,
  // and the timer and context are released before their loop.
  pa_threaded_mainloop_stop(impl_->loop);
  if (impl_->retry != nullptr) pa_threaded_mainloop_get_api(impl_->loop)->time_free(impl_->retry);
  if (impl_->context != nullptr) {
    pa_context_set_state_callback(impl_->context, nullptr, nullptr);
    pa_context_disconnect(impl_->context);
    pa_context_unref(impl_->context);
  }
  pa_threaded_mainloop_free(impl_->loop);
}

bool OutputWatch::active() const { return impl_->answering; }
bool OutputWatch::may_have_default() const {
  // A server that stops turns this false, as ever_answered stays set while answering drops.
  return !impl_->ever_answered || (impl_->answering && impl_->has_default);
}
bool OutputWatch::default_is_dummy() const { return impl_->answering && impl_->dummy; }
double OutputWatch::sink_latency_seconds() const {
  return impl_->answering ? static_cast<double>(impl_->sink_latency_usec.load()) / 1e6 : 0.0;
}

void OutputWatch::wait_for_first_word(std::chrono::milliseconds at_most) const {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (impl_->loop != nullptr && !impl_->first_word && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace audimark

#else

namespace audimark {

struct OutputWatch::Impl {};
OutputWatch::OutputWatch(std::function<void()>) {}
OutputWatch::~OutputWatch() = default;
bool OutputWatch::active() const { return false; }
// False here would keep SdlAudioHost from ever starting SDL's audio.
bool OutputWatch::may_have_default() const { return true; }
bool OutputWatch::default_is_dummy() const { return false; }
double OutputWatch::sink_latency_seconds() const { return 0.0; }
void OutputWatch::wait_for_first_word(std::chrono::milliseconds) const {}

}  // namespace audimark

#endif
