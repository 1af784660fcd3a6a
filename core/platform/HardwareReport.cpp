/*
 * Prints what the host and, when one is registered, the graphics provider can tell as a single
 * unbroken XML element, passing each text through one helper that drops empty values.
 */
#include "core/platform/HardwareReport.h"

#include <tinyxml.h>

#include <string>

#include "core/host/sysinfo/SystemInfo.h"

namespace VO50 {

namespace {

TGpuInfoProvider* gGpuInfo = nullptr;

void SetIfKnown(TiXmlElement& element, const char* name, const std::string& value) {
    if (!value.empty()) element.SetAttribute(name, value.c_str());
}

}  // namespace

void SetGpuInfoProvider(TGpuInfoProvider* provider) {
    gGpuInfo = provider;
}

str CollectHardwareReport(host::SystemInfo& system) {
    TiXmlElement specs("specs");
    SetIfKnown(specs, "OperatingSystem", system.OperatingSystem());
    SetIfKnown(specs, "Processor", system.Processor());
    const uint64_t memory = system.MemoryBytes();
    // The shift turns bytes into whole mebibytes, rounding down: 8589934592 bytes become "8192MB
    // RAM". Zero is tested first, or it would be reported as "0MB RAM".
    if (memory > 0) SetIfKnown(specs, "Memory", std::to_string(memory >> 20) + "MB RAM");
    if (gGpuInfo) {
        const TGpuDescription gpu = gGpuInfo->DescribeGpu();
        SetIfKnown(specs, "CardName", gpu.renderer.CStr());
        SetIfKnown(specs, "Manufacturer", gpu.vendor.CStr());
        SetIfKnown(specs, "DriverVersion", gpu.version.CStr());
    }
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    specs.Accept(&printer);
    return str(printer.CStr());
}

}  // namespace VO50
