// The plant that `tavrin-sim` runs when no scenario file is given.
#include "sim_scenario.h"

namespace tavrin {

// Hands back the built-in scenario as one string literal, so the pointer stays valid for the whole
// run and must not be freed. The text is line based: a controller line opens a group, and the
// timing, sensor, relay and device lines after it go with that controller. Slot and relay numbers
// start again in each group, so moving a line past a controller line gives it to a different
// controller.
const char* SimDefaultScenarioText() {
    // Everything between the raw string's delimiters is returned as it stands, including the
    // leading # line and the line breaks. A C++ comment placed inside would become scenario text,
    // and a closing parenthesis followed by a double quote would end the literal early. The data
    // goes beyond the normal case: slot 4 is faulty, relay 9 does not answer, slot 18 is passive,
    // and slot 63 sits after a gap from 19 to 62, at the last index of a 64-sensor table.
    return R"(# Demo plant: three controllers, password 1234.

controller address=1 model=64 firmware=0x10003 firmware-text="2.3 demo" password=1234 history=320 display=1
timing journal-period=60
sensor slot=0  cas=630-08-0   name=CO-01   base=4    noise=0.8 relay1=1 relay2=i1 sound=1,2
sensor slot=1  cas=630-08-0   name=CO-02   base=6    noise=1   excursion=90/15/27 relay1=1
sensor slot=2  cas=630-08-0   name=CO-03   base=3    noise=0.5
sensor slot=3  cas=7783-06-4  name=H2S-01  base=0.6  noise=0.1 relay1=2
sensor slot=4  cas=7783-06-4  name=H2S-02  base=0.4  noise=0.1 condition=faulty fault-relay=i2
sensor slot=5  cas=7782-44-7  name=O2-01   base=20.9 noise=0.1 relay1=3
sensor slot=6  cas=7782-44-7  name=O2-02   base=20.8 noise=0.1
sensor slot=7  cas=74-82-8    name=CH4-01  base=0.05 noise=0.02 relay1=4 relay2=i3
sensor slot=8  cas=74-82-8    name=CH4-02  base=0.04 noise=0.02
sensor slot=9  cas=74-82-8    name=CH4-03  base=0.06 noise=0.02 fault=600/30/not-answering
sensor slot=10 cas=7664-41-7  name=NH3-01  base=5    noise=1
sensor slot=11 cas=7664-41-7  name=NH3-02  base=4    noise=1
sensor slot=12 cas=10102-44-0 name=NO2-01  base=0.3  noise=0.1
sensor slot=13 cas=124-38-9   name=CO2-01  base=0.1  noise=0.02
sensor slot=14 cas=124-38-9   name=CO2-02  base=0.12 noise=0.02
sensor slot=15 cas=12385-13-6 name=H2-01   base=0.02 noise=0.01
sensor slot=16 cas=7446-09-5  name=SO2-01  base=0.2  noise=0.05
sensor slot=17 cas=7782-50-5  name=Cl2-01  base=0.05 noise=0.02
sensor slot=18 cas=74-98-6    name=C3H8-01 base=0.01 noise=0.005 passive=1
sensor slot=63 cas=630-08-0   name=CO-65   base=2    noise=0.5
relay number=1  name=Fan-1
relay number=2  name=Fan-2
relay number=3  name=Siren-1
relay number=4  name=Valve-1
relay number=5  name=Valve-2
relay number=6  name=Light-1
relay number=7  name=Light-2
relay number=8  name=Siren-2
relay number=9  name=Pump-1 condition=not-answering
relay number=10 name=Pump-2
device kind=sensor bus=17 cas=630-08-0 serial=N0100017
device kind=sensor bus=42 cas=7783-06-4 serial=N0100042
device kind=relay bus=200 serial=N0100200

controller address=2 model=8 firmware=0x10004 firmware-text="3.1 compact" password=1234 history=250
sensor slot=0 cas=74-82-8   name=CH4-A base=0.05 noise=0.02 relay1=i1
sensor slot=1 cas=7782-44-7 name=O2-A  base=20.9 noise=0.1 lower-limit=0
sensor slot=2 cas=630-08-0  name=CO-A  base=5    noise=1   excursion=240/20/25
sensor slot=3 cas=7783-06-4 name=H2S-A base=0.5  noise=0.1 fault=900/20/overflow
relay number=1 name=Alarm
device kind=sensor bus=5 cas=74-98-6 serial=N0200005

controller address=3 model=64 firmware=0x10001 firmware-text="1.1 legacy" password=1234 history=300
sensor slot=0 cas=630-08-0  name=CO-L1  base=5   noise=1
sensor slot=1 cas=630-08-0  name=CO-L2  base=3   noise=1
sensor slot=2 cas=74-82-8   name=CH4-L1 base=0.1 noise=0.03 excursion=300/20/0.7
sensor slot=3 cas=7664-41-7 name=NH3-L1 base=6   noise=1
relay number=1 name=Fan-L
relay number=2 name=Siren-L
)";
}

}  // namespace tavrin
