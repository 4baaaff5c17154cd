// A simulated thermostat. Its temperature drifts toward the set point; after "start" it sends
// "temperature=..." every second. It answers "get" with the temperature and "set=N" with the new set point,
// and traces each request.

var temperature = 18.0;
var setPoint = 21.0;
var timer = -1;

function reading() {
    return "temperature=" + temperature.toFixed(1);
}

function start() {
    timer = so.timerCreate("tick", "");
    so.timerStartCyclic(timer, 1000);
}

function stop() {
    if (timer >= 0)
        so.timerRemove(timer);
    timer = -1;
}

// Once a second: a step toward the set point, then the reading.
function tick(param) {
    temperature += (setPoint - temperature) * 0.2;
    so.sendMessage(reading());
}

function processMessage(time, source, payload, metadata) {
    so.trace("request from " + source + ": " + payload);
    if (payload === "get") {
        so.sendMessage(reading());
    } else if (payload.indexOf("set=") === 0) {
        var value = parseFloat(payload.substring(4));
        if (isNaN(value)) {
            so.trace("not a number: " + payload);
            return;
        }
        setPoint = value;
        so.sendMessage("setpoint=" + setPoint.toFixed(1));
    }
}
