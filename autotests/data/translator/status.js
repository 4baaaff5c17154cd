// Status and command frames of a small motor controller.
// Byte 0 of every frame names the message: 01 status, 02 command.

tr.setVerbose(1);

var motor = tr.createProtocol("Motor", "0");

var status = tr.createMessage("Status", 0x01);
status.append(tr.createUint8("Speed", 1));        // offset 1: step over the id byte
status.append(tr.createInt16("Temperature"));
status.append(tr.createUint16("Flags").setHex());
status.append(tr.createBool("Running"));
status.append(tr.createInt8("Trim"));
status.setCallback("onStatus");
motor.append(status);

// The command carries its id in its first signal, so that the frame it sends starts with 02.
var command = tr.createMessage("Command", "02");
command.append(tr.createUint8("Id"));
command.append(tr.createUint32("Target"));
command.append(tr.createFloat32("Gain"));
command.append(tr.createUint64("Serial"));
command.setLittleEndian();
motor.append(command);

var seen = [];

function onStatus(hMessage) {
    var msg = tr.getMessage(hMessage);
    var speed = msg.getSignal("Speed").getValue();
    seen.push(msg.getName() + ":" + speed + ":" + msg.getSignal(1).getValue());
    if (msg.getSignal("Running").getValue()) {
        command.getSignal("Id").setValue(2);
        command.getSignal("Target").setValue(speed * 10);
        command.getSignal("Gain").setValue(0.5);
        command.getSignal("Serial").setValue("18446744073709551615");
        command.send("Motor");
    }
}

var texts = [
    tr.translate("\x01\x12\xff\xfe\x00\x0f\x01\xfd"),
    tr.translate("\x01\x05\x00\x19\xab\xcd\x00\x00"),
    tr.translate("\x07\x00")
];
