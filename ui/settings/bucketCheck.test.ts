import { describe, expect, it } from 'vitest';
import { setupEach, silencedErrors } from '../testing/bucketsSection';
import { blankForm } from './bucketFields';

silencedErrors();

describe('the dialog', () => {
  const s = setupEach();

  it('Check: busy while it runs, the engine error shown unchanged, then success with the alert and Save', async () => {
    let answer!: { resolve(v: unknown): void; reject(e: unknown): void };
    s.ping.mockImplementation(() => new Promise((resolve, reject) => (answer = { resolve, reject })));
    s.section.open();
    s.section.setField('secretKey', 'wrong');

    const first = s.section.check();
    expect(s.section.checking.value).toBe(true);
    expect(s.ping).toHaveBeenCalledTimes(1);
    expect(s.ping.mock.calls[0][0]).toEqual({ ...blankForm(), secretKey: 'wrong' });
    void s.section.check(); // pressed again while busy: no second call
    expect(s.ping).toHaveBeenCalledTimes(1);
    answer.reject('service error');
    await first;
    expect(s.section.checking.value).toBe(false);
    expect(s.section.checkError.value).toBe('service error');
    expect(s.section.verified.value).toBe(false);
    expect(s.state.alertMessage.value).toBe('');

    s.section.setField('secretKey', 'right');
    const second = s.section.check();
    expect(s.section.checkError.value).toBe(''); // cleared as the new check starts
    answer.resolve(null);
    await second;
    expect(s.section.verified.value).toBe(true);
    expect(s.state.alertMessage.value).toBe('success');
  });

  it('Check sends the whole form record, empty fields included', async () => {
    s.ping.mockRejectedValue('failed to construct request');
    s.section.open();
    await s.section.check();
    expect(s.ping.mock.calls[0][0]).toEqual(blankForm());
    expect(s.section.checkError.value).toBe('failed to construct request');
  });

  it('changing a checked field after a passed check asks for a new check; the custom domain does not', async () => {
    s.section.open();
    await s.section.check();
    s.section.setField('customDomain', 'https://cdn.example.com');
    expect(s.section.verified.value).toBe(true);
    for (const name of ['bucketName', 'accountId', 'accessKey', 'secretKey'] as const) {
      await s.section.check();
      s.section.setField(name, 'changed');
      expect(s.section.verified.value, name).toBe(false);
    }
    // A field changed while the check runs was not what passed.
    const running = s.section.check();
    s.section.setField('secretKey', 'typed during the check');
    await running;
    expect(s.section.verified.value).toBe(false);
  });

  it('an answer that arrives after its dialog closed changes nothing', async () => {
    let answer!: (v: unknown) => void;
    s.ping.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    s.section.open();
    const running = s.section.check();
    s.state.closeModal();
    s.section.open();
    answer(null);
    await running;
    expect(s.section.verified.value).toBe(false);
    expect(s.section.checking.value).toBe(false);
    expect(s.state.alertMessage.value).toBe('');
  });
});
