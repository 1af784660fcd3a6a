#pragma once

#include "core/foundation/str.h"

namespace VO50 {

namespace host {
class SystemInfo;
}

// What the renderer knows of the graphics device (the GL renderer, vendor
// and version strings). Empty texts mean "not known yet".
struct TGpuDescription {
    str renderer;
    str vendor;
    str version;
};

// The renderer registers one once its device exists. Main thread.
class TGpuInfoProvider {
public:
    virtual ~TGpuInfoProvider() = default;
    virtual TGpuDescription DescribeGpu() = 0;
};

// Not owned; null (the default) reports no graphics device. The provider
// must stay alive until it is replaced or cleared.
void SetGpuInfoProvider(TGpuInfoProvider* provider);

// The hardware report: an XML document whose root element "specs" carries
// one attribute per known fact: "OperatingSystem", "Processor", "Memory"
// ("<n>MB RAM"), and, from the provider, "CardName", "Manufacturer" and
// "DriverVersion". Unknown facts are left out. Built only from what the
// system reports; nothing is started and the host name is not in it.
str CollectHardwareReport(host::SystemInfo& system);

}  // namespace VO50
