#include "platform/output_watch.h"

#if defined(AUDIMARK_HAVE_PULSE)

#include <pulse/pulseaudio.h>

#include <atomic>
#include <string>

namespace audimark {

// Everything below runs on the mainloop's thread, except construction and
// destruction, which hold its lock or run after it has stopped.
struct OutputWatch::Impl {
  std::function<void()> on_change;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* retry = nullptr;
  std::string seen;        // "name rate channels format" of the default; empty: none
  bool looked = false;     // the first look is no change
  std::atomic<bool> has_default{true};  // Writer: saw. Reader: any thread.

  void connect() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    context = pa_context_new(api, "Audimark output watch");
    if (context == nullptr) return retry_later();
    pa_context_set_state_callback(context, &Impl::on_state, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) retry_later();
  }

  // No server (stopped, or not yet started): try again in a second. The
  // failed context is let go here, outside its own callbacks.
  void retry_later() {
    if (retry != nullptr) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), PA_USEC_PER_SEC);
    retry = api->time_new(api, &when, &Impl::on_retry, this);
  }

  static void on_retry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
    auto* impl = static_cast<Impl*>(self);
    api->time_free(event);
    impl->retry = nullptr;
    if (impl->context != nullptr) {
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
      case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(context, &Impl::on_event, impl);
        pa_operation_unref(pa_context_subscribe(
            context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
            nullptr, nullptr));
        impl->look();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        impl->saw("");
        impl->retry_later();
        break;
      default: break;
    }
  }

  static void on_event(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
    static_cast<Impl*>(self)->look();
  }

  void look() { pa_operation_unref(pa_context_get_server_info(context, &Impl::on_server, this)); }

  static void on_server(pa_context* context, const pa_server_info* info, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (info == nullptr || info->default_sink_name == nullptr) return impl->saw("");
    pa_operation* op = pa_context_get_sink_info_by_name(context, info->default_sink_name, &Impl::on_sink, impl);
    if (op == nullptr) return impl->saw("");
    pa_operation_unref(op);
  }

  static void on_sink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (eol < 0) return impl->saw("");  // named but gone already
    if (info == nullptr) return;
    impl->saw(std::string(info->name) + ' ' + std::to_string(info->sample_spec.rate) + ' ' +
              std::to_string(info->sample_spec.channels) + ' ' + pa_sample_format_to_string(info->sample_spec.format));
  }

  void saw(const std::string& now) {
    has_default = !now.empty();
    if (looked && now != seen) on_change();
    seen = now;
    looked = true;
  }
};

OutputWatch::OutputWatch(std::function<void()> on_change) : impl_(std::make_unique<Impl>()) {
  impl_->on_change = std::move(on_change);
  impl_->loop = pa_threaded_mainloop_new();
  if (impl_->loop == nullptr) return;
  pa_threaded_mainloop_lock(impl_->loop);
  impl_->connect();
  const bool started = pa_threaded_mainloop_start(impl_->loop) == 0;
  pa_threaded_mainloop_unlock(impl_->loop);
  if (!started) {
    if (impl_->context != nullptr) pa_context_unref(impl_->context);
    pa_threaded_mainloop_free(impl_->loop);
    impl_->loop = nullptr;
  }
}

OutputWatch::~OutputWatch() {
  if (impl_->loop == nullptr) return;
  pa_threaded_mainloop_stop(impl_->loop);
  if (impl_->retry != nullptr) pa_threaded_mainloop_get_api(impl_->loop)->time_free(impl_->retry);
  if (impl_->context != nullptr) {
    pa_context_set_state_callback(impl_->context, nullptr, nullptr);
    pa_context_disconnect(impl_->context);
    pa_context_unref(impl_->context);
  }
  pa_threaded_mainloop_free(impl_->loop);
}

bool OutputWatch::active() const { return impl_->loop != nullptr; }
bool OutputWatch::may_have_default() const { return impl_->has_default; }

}  // namespace audimark

#else

namespace audimark {

struct OutputWatch::Impl {};
OutputWatch::OutputWatch(std::function<void()>) {}
OutputWatch::~OutputWatch() = default;
bool OutputWatch::active() const { return false; }
bool OutputWatch::may_have_default() const { return true; }

}  // namespace audimark

#endif
