// A control panel. "ui" is the form, "so" the link to the project; this script runs when the project
// connects. Find a widget of the form by its object name with ui.findChild and connect its signals.

var button = ui.findChild("pushButton");
var label = ui.findChild("label");

function onClicked() {
    so.sendMessage("get");
}

// The project was connected: wire the form.
function connect() {
    if (button)
        button.clicked.connect(onClicked);
}

// The project is being disconnected.
function disconnect() {
}

// The simulation was started and stopped.
function start() {
}

function stop() {
}

// Every message that reaches the panel.
function processMessage(time, source, payload, metadata) {
    if (label)
        label.text = payload;
}

// A timer: refresh every five seconds.
var timer = so.timerCreate("refresh", "");
so.timerStartCyclic(timer, 5000);

function refresh(param) {
    so.sendMessage("get");
}
