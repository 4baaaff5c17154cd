// The thermostat's control panel: "Read" asks for the temperature, "Set" sends the set point, and every
// reading that arrives is shown.

var labelReading = ui.findChild("labelReading");
var spinSetPoint = ui.findChild("doubleSpinBoxSetPoint");

function read() {
    so.sendMessage("get");
}

function set() {
    so.sendMessage("set=" + spinSetPoint.value);
}

function connect() {
    ui.findChild("pushButtonRead").clicked.connect(read);
    ui.findChild("pushButtonSet").clicked.connect(set);
}

function processMessage(time, source, payload, metadata) {
    if (payload.indexOf("temperature=") === 0)
        labelReading.text = payload.substring(12) + " °C";
}
