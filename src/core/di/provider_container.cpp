#include "core/di/provider_container.h"

#include "core/async/frame_scheduler.h"

#include <algorithm>
#include <limits>

namespace pm {

namespace {
ProviderContainer*& rootSlot() {
  static ProviderContainer* root = nullptr;
  return root;
}
}  // namespace

ProviderContainer& rootContainer() {
  if (!rootSlot()) throw Error(QStringLiteral("no root provider container was set"));
  return *rootSlot();
}
bool hasRootContainer() { return rootSlot() != nullptr; }
void setRootContainer(ProviderContainer* container) { rootSlot() = container; }

ProviderContainer::ProviderContainer(std::vector<Override> overrides) {
  for (auto& entry : overrides) _overrides[entry.target()] = entry.factory();
}

ProviderContainer::~ProviderContainer() {
  _disposing = true;
  *_alive = false;
  if (rootSlot() == this) rootSlot() = nullptr;
  _notifications.clear();
  _pendingRefresh.clear();
  std::vector<ElementBase*> elements;
  elements.reserve(_elements.size());
  for (auto& [provider, element] : _elements) elements.push_back(element.get());
  const auto rank = [](const ElementBase* e) {
    return e->order() == 0 ? std::numeric_limits<quint64>::max() : e->order();
  };
  std::sort(elements.begin(), elements.end(), [&](auto* a, auto* b) { return rank(a) > rank(b); });
  for (ElementBase* element : elements) {
    try {
      element->dispose();
    } catch (...) {
      reportUnhandledProviderError(std::current_exception());
    }
  }
  _notifications.clear();
  _elements.clear();
}

ElementBase& ProviderContainer::elementFor(const ProviderBase& provider) {
  if (_disposing) throw Error(QStringLiteral("the provider container was disposed"));
  auto found = _elements.find(&provider);
  if (found != _elements.end()) return *found->second;
  auto override = _overrides.find(&provider);
  if (override == _overrides.end() && provider.family()) override = _overrides.find(provider.family());
  std::unique_ptr<ElementBase> element =
      override != _overrides.end() ? override->second(*this, provider) : provider.createElement(*this);
  ElementBase& result = *element;
  _elements.emplace(&provider, std::move(element));
  return result;
}

ElementBase* ProviderContainer::existing(const ProviderBase& provider) const {
  auto found = _elements.find(&provider);
  return found == _elements.end() ? nullptr : found->second.get();
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
  if (_disposing) return;
  ElementBase::Batch batch(*this);
  if (auto* element = existing(provider)) element->invalidate();
}

void ProviderContainer::invalidate(const FamilyBase& family) {
  if (_disposing) return;
  ElementBase::Batch batch(*this);
  family.forEachMember([this](const ProviderBase& member) {
    if (auto* element = existing(member)) element->invalidate();
  });
}

void ProviderContainer::flush() {
  if (_flushing || _disposing) return;
  _flushing = true;
  ++_batchDepth;
  while (!_disposing) {
    if (!_notifications.empty()) {
      auto notification = std::move(_notifications.front());
      _notifications.pop_front();
      try {
        notification();
      } catch (...) {
        reportUnhandledProviderError(std::current_exception());
      }
      continue;
    }
    if (!_pendingRefresh.empty()) {
      // Earlier-built values first, so sources settle before what reads them.
      auto rank = [this](const ProviderBase* p) {
        auto* e = existing(*p);
        return e ? e->order() : 0;
      };
      auto next = std::min_element(_pendingRefresh.begin(), _pendingRefresh.end(),
                                   [&](auto* a, auto* b) { return rank(a) < rank(b); });
      const ProviderBase* provider = *next;
      _pendingRefresh.erase(next);
      if (auto* element = existing(*provider); element && element->isListened()) {
        try {
          element->ensureFresh();
        } catch (...) {
          reportUnhandledProviderError(std::current_exception());
        }
      }
      continue;
    }
    break;
  }
  --_batchDepth;
  _flushing = false;
}

void ProviderContainer::scheduleRefresh(const ProviderBase* provider) {
  if (std::find(_pendingRefresh.begin(), _pendingRefresh.end(), provider) == _pendingRefresh.end()) {
    _pendingRefresh.push_back(provider);
  }
}

void ProviderContainer::scheduleDisposal(const ProviderBase* provider) {
  if (_disposing) return;
  _disposalCandidates.push_back(provider);
  if (_disposalScheduled) return;
  _disposalScheduled = true;
  std::weak_ptr<bool> alive = _alive;
  afterNextFrame([this, alive] {
    auto flag = alive.lock();
    if (flag && *flag) disposeUnused();
  });
}

void ProviderContainer::disposeUnused() {
  _disposalScheduled = false;
  if (_disposing) return;
  ElementBase::Batch batch(*this);
  while (!_disposalCandidates.empty()) {
    auto candidates = std::exchange(_disposalCandidates, {});
    for (const ProviderBase* provider : candidates) {
      auto* element = existing(*provider);
      if (!element || !element->isUnused()) continue;
      element->dispose();
      _elements.erase(provider);
    }
  }
}

void ProviderContainer::throwCycle(const ElementBase& element) const {
  QStringList names;
  auto start = std::find(_buildStack.begin(), _buildStack.end(), &element);
  for (auto it = start; it != _buildStack.end(); ++it) names << (*it)->provider().name();
  names << element.provider().name();
  throw ProviderCycleError(QStringLiteral("provider dependency cycle: %1").arg(names.join(QStringLiteral(" -> "))));
}

}  // namespace pm
