-- Bursts where a colour joins its boxes and where the finale's gems light:
-- the tab hands over gActive points at a time; each new spark takes the
-- next point (dLocus) and its colour (dColor, 0-4 the magics, 5 white) and
-- flies out at up to dVelocity pixels a second for dMinLife to dMaxLife ms.
gActive = 0
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(1200)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus)
pColor:Init(GetValueFromIndex(dColor + 1, Color(0.45, 1, 0.5, 1), Color(0.8, 0.92, 1, 1), Color(0.3, 0.6, 1, 1),
                              Color(1, 0.5, 0.2, 1), Color(0.75, 0.45, 1, 1), Color(1, 1, 1, 1)))
pVelocity:Init(f2dRotation(fRange(0, 6.2832)) * fRange(0.25, 1) * dVelocity)
pLife:Init(fRange(dMinLife, dMaxLife))
pScale:Init(fRange(0.4, 0.9))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity - fTimeScale(pVelocity * 1.6))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, (1 - pAge / pLife) * dAlpha))
Anim(fExpire(fLess(pLife, pAge)))

function Update(seconds)
  if gActive > 0 then CreateParticles(gActive * 28) end
end
